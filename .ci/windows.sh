#!/usr/bin/env bash
# Cross-builds vokra.exe with MinGW-w64, runs its tests under Wine, and checks
# that it writes the same pages and usage text as the Linux build. Installs
# what is missing; fails when Wine cannot be installed, and stops with a
# message (status 0) only when apt offers no Wine package at all.
set -euo pipefail

cd "$(dirname "$0")/.."
source .ci/install.sh
root=$PWD
jobs=${VOKRA_JOBS:-$(nproc)}
win=build-win
linux=build-linux-w

missing=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 ||
  missing+=(g++-mingw-w64-x86-64-posix)
[ -f /usr/src/googletest/googletest/CMakeLists.txt ] || missing+=(googletest)
if ! command -v wine >/dev/null 2>&1; then
  if [ "$(id -u)" -eq 0 ]; then apt-get update >/dev/null; fi
  # Read whole before matching: under pipefail, grep -q ending the pipe
  # early would make apt-cache fail and hide a candidate it offers.
  policy=$(apt-cache policy wine64 wine 2>/dev/null || true)
  if ! grep -q 'Candidate: [0-9]' <<<"$policy"; then
    echo "windows.sh: apt offers no wine package on this machine;" \
      "the Windows build is not tested here."
    exit 0
  fi
  missing+=(wine64 wine)
fi
install_missing "${missing[@]}"

# Wine of its own in the build tree, without a display, without debug
# chatter, and without the Mono and Gecko installers it would offer.
export WINEPREFIX=$root/$win/wineprefix WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml=" DISPLAY=
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

started=$(date +%s)
mkdir -p "$win"
# Wine's first start builds its prefix, which takes a while; before the
# build, since test discovery already runs the test programs. A prefix left
# by an earlier run may be half made (a run stopped during its start, or
# Wine installed meanwhile), and Wine then fails in every later run: start
# from a new one each time.
rm -rf "$WINEPREFIX"
timeout 300 wineboot --init
echo "Wine prefix ready in $(( $(date +%s) - started )) s"

# GoogleTest for Windows, from Debian's sources of it, so that the tests
# find it like any installed package.
toolchain=$root/cmake/mingw-w64-x86_64.cmake
if [ ! -f "$win/googletest/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$win/googletest-build" \
    --toolchain "$toolchain" -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF \
    -DINSTALL_GTEST=ON -DCMAKE_INSTALL_PREFIX="$root/$win/googletest"
  cmake --build "$win/googletest-build" -j"$jobs"
  cmake --install "$win/googletest-build"
fi

cmake -S . -B "$win" --toolchain "$toolchain" -DVOKRA_BUILD_BENCHMARKS=OFF \
  -DCMAKE_PREFIX_PATH="$root/$win/googletest"
cmake --build "$win" -j"$jobs"
cmake -S . -B "$linux" -DVOKRA_BUILD_TESTS=OFF -DVOKRA_BUILD_BENCHMARKS=OFF
cmake --build "$linux" -j"$jobs" --target vokra

exe=$root/$win/cli/vokra.exe
elf=$root/$linux/cli/vokra
if x86_64-w64-mingw32-objdump -p "$exe" | grep 'DLL Name' |
   grep -viE 'kernel32|msvcrt'; then
  echo "windows.sh: vokra.exe needs a DLL besides the system's" >&2
  exit 1
fi

# The tests that matter on Windows, each program in one Wine process.
tests_started=$(date +%s)
timeout 300 wine "$win/tests/optimizer_tests.exe" --gtest_brief=1
timeout 300 wine "$win/tests/files_tests.exe" --gtest_brief=1
echo "Windows tests under Wine took $(( $(date +%s) - tests_started )) s"

# No arguments: the same usage text, and -1, which the shell sees as 255.
set +e
wine "$exe" >"$win/usage-windows.txt" 2>/dev/null
windows_status=$?
"$elf" >"$win/usage-linux.txt"
linux_status=$?
set -e
cmp "$win/usage-windows.txt" "$win/usage-linux.txt"
if [ "$windows_status" -ne 255 ] || [ "$linux_status" -ne 255 ]; then
  echo "windows.sh: no-argument exit status $windows_status (Windows)," \
    "$linux_status (Linux); 255 expected" >&2
  exit 1
fi

# The same pages, byte for byte, from both builds, for every option group.
compare=$win/compare
for options in "" "--rdctm" "--rdctmsa" "--s"; do
  rm -rf "$compare" && mkdir -p "$compare/windows" "$compare/linux"
  for side in windows linux; do
    cp -r examples/site "$compare/$side/site"
    cp -r tests/fuzz/corpus "$compare/$side/corpus"
    # "nul" with any extension names the NUL device on Windows, so that
    # page is compared under a name Windows lets a file have.
    mv "$compare/$side/corpus/nul.html" "$compare/$side/corpus/nul-bytes.html"
  done
  for tree in site corpus; do
    (cd "$compare/windows" && wine "$exe" "$tree" -b $options >/dev/null) ||
      [ $? -eq 1 ]
    (cd "$compare/linux" && "$elf" "$tree" -b $options >/dev/null) ||
      [ $? -eq 1 ]
  done
  diff -r "$compare/windows" "$compare/linux"
  echo "Pages identical on Windows and Linux with options '${options}'"
done

# The release archive holds the executable, the licence and the README.
(cd "$win" && cpack -G ZIP >/dev/null)
zip=$root/$win/vokra-$(sed -n 's/^project(vokra VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)-win64.zip
listing=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$zip")
for member in bin/vokra.exe LICENSE README.md; do
  grep -q "^vokra-[0-9.]*-win64/$member\$" <<<"$listing" ||
    { echo "windows.sh: $zip lacks $member" >&2; exit 1; }
done

echo "Windows build and checks passed in $(( $(date +%s) - started )) s;" \
  "vokra.exe is $exe, the release archive $zip"
