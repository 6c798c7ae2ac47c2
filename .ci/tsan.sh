#!/usr/bin/env bash
# Builds the file commands and the tool with ThreadSanitizer and runs the
# tests that drive the parallel directory run: all cores against one, stop
# signals, two runs at once, kills, full disks and the end-to-end runs. Any
# report of a data race fails the run. A few minutes here.
set -euo pipefail

cd "$(dirname "$0")/.."
jobs=${VOKRA_JOBS:-$(nproc)}
build=build-tsan

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVOKRA_BUILD_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread"
cmake --build "$build" -j"$jobs" --target files_tests capi_tests vokra

# A report makes the process exit with 66 at once, which the end-to-end
# tests see as a wrong exit status; the report itself goes to standard
# error, which they also check.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1"
started=$(date +%s)
"$build/tests/files_tests" --gtest_brief=1 \
  --gtest_filter='OptimizeFile.*:OptimizeFileDeathTest.*:ParallelRun.*:StopSignal.*:OverlappingRuns.*:OverlappingCommands.*:KillDuringRun.*:ReaderGoesAway.*:NoFreeInodes.*:FullDisk.*:FileCommandsTest.*:CommandLine.*'
# The library's whole runs, several threads at once and beside the tool.
"$build/tests/capi_tests" --gtest_brief=1 --gtest_filter='CRun.*'
echo "ThreadSanitizer tests took $(( $(date +%s) - started )) s"
