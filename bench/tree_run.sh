#!/usr/bin/env bash
# Whole-tree runs of vokra beside the file-system floors and the Go minify
# tool, in one run, each on a fresh copy of the same tree.
#
# Usage: bench/tree_run.sh VOKRA_BINARY TREE
#
# The floors (bench/tree_floor.py) do, for every page, the least an
# in-place rewrite must: read it, write a new file beside it, rename that
# over the page; once without any flush and once with an fsync per page.
# vokra runs on all the processors this process may use and, through
# taskset, on one and on two; `minify -r -o ./ .` (Debian's minify package)
# rewrites the same pages in place on the same processors. Then -b, and -d
# and -m each over a tree that -b just backed up. Each figure is the best
# of REPEAT runs (three unless the environment says otherwise), each on a
# fresh copy flushed to disk first (sync), so the run is timed and not the
# flush of the copy; the page cache is warm for all. The peak memory
# (maximum resident set) of each run is given too, and where perf can count
# system calls, the full flushes (fsync) per page of vokra on one and on two
# processors.
set -euo pipefail

vokra=$(realpath "$1")
corpus=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/var/tmp}/vokra-tree.XXXXXX")
trap 'rm -rf "$work"' EXIT
here=$(dirname "$(realpath "$0")")

bytes=$(du -sb "$corpus" | cut -f1)
pages=$(find "$corpus" -type f \( -name '*html' -o -name '*.htm' \) | wc -l)
first_cpu=$(taskset -pc $$ | sed 's/.*: *//; s/[,-].*//')

# seconds NAME COMMAND...: wall time and peak memory of one run in the tree
run_once() {
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

repeat=${REPEAT:-3}

# best NAME SETUP COMMAND...: best of $repeat, each on a fresh copy over
# which SETUP (a function name, or "none") ran first, untimed
best() {
  local name=$1 setup=$2 best="" rss=0
  shift 2
  for _ in $(seq "$repeat"); do
    rm -rf "$work/tree" && cp -r "$corpus" "$work/tree"
    if [ "$setup" != none ]; then (cd "$work/tree" && "$setup" >/dev/null 2>&1 || true); fi
    sync
    local t
    t=$(cd "$work/tree" && run_once "$@")
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" -eq 1 ]; then
      best=$t
      # time(1) puts "Command exited with non-zero status 1" before the
      # figure when vokra ends with its usual 1.
      rss=$(tail -n 1 "$work/rss")
    fi
  done
  printf '%-34s %8.3f s  %7.1f MB/s  peak %6.1f MB\n' "$name" "$best" \
    "$(echo "$bytes / $best / 1000000" | bc -l)" "$(echo "$rss / 1024" | bc -l)" >&2
  echo "$best"
}

# flushes CPUS: full flushes per page of a vokra run on those processors,
# counted by perf without tracing; empty where perf cannot count them
flushes() {
  command -v perf >/dev/null 2>&1 || return 0
  rm -rf "$work/tree" && cp -r "$corpus" "$work/tree" && sync
  local count
  # vokra ends with 1, which perf passes on; only its count matters here.
  count=$(cd "$work/tree" && { perf stat -x, -e syscalls:sys_enter_fsync \
    taskset -c "$1" "$vokra" . 2>&1 >/dev/null || true; } |
    grep sys_enter_fsync | cut -d, -f1) || return 0
  case $count in ''|*[!0-9]*) return 0 ;; esac
  echo "$count $pages" | awk '{ printf "%d fsync for %d pages, one per %.1f pages", $1, $2, $2 / ($1 > 0 ? $1 : 1) }'
}

cpus=$(taskset -pc $$ | sed 's/.*: *//')
second_cpu=$(python3 -c "
import os; c = sorted(os.sched_getaffinity(0)); print(c[1] if len(c) > 1 else c[0])")
two_cpus="$first_cpu,$second_cpu"

floor() { taskset -c "$first_cpu" python3 "$here/tree_floor.py" .; }
floor_fsync() { taskset -c "$first_cpu" python3 "$here/tree_floor.py" . --fsync; }
vokra_on() { taskset -c "$1" "$vokra" .; }
minify_on() { taskset -c "$1" minify -r -o ./ . 2>/dev/null; }
vokra_b() { "$vokra" . -b; }
vokra_d() { "$vokra" . -d; }
vokra_m() { "$vokra" . -m; }
export -f floor floor_fsync vokra_on minify_on vokra_b vokra_d vokra_m
export vokra here first_cpu

echo "$pages pages, $((bytes / 1000000)) MB, in $work; $(nproc) processors;" \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)" >&2
floor_s=$(best "floor, no flush, one core" none bash -c floor)
floor_sync_s=$(best "floor, fsync per page, one core" none bash -c floor_fsync)
all_s=$(best "vokra, all cores" none bash -c "vokra_on $cpus")
two_s=$(best "vokra, two cores" none bash -c "vokra_on $two_cpus")
one_s=$(best "vokra, one core" none bash -c "vokra_on $first_cpu")
have_minify=
if command -v minify >/dev/null 2>&1; then
  have_minify=1
  minify_all_s=$(best "minify, all cores" none bash -c "minify_on $cpus")
  minify_two_s=$(best "minify, two cores" none bash -c "minify_on $two_cpus")
  minify_one_s=$(best "minify, one core" none bash -c "minify_on $first_cpu")
fi
b_s=$(best "vokra -b, all cores" none bash -c vokra_b)
d_s=$(best "vokra -d after -b, all cores" vokra_b bash -c vokra_d)
m_s=$(best "vokra -m after -b, all cores" vokra_b bash -c vokra_m)
ratio() { echo "$1 / $2" | bc -l; }
printf 'vokra / floor without flushes, one core: %.2f\n' "$(ratio "$one_s" "$floor_s")"
printf 'vokra / floor with fsync per page, one core: %.2f\n' "$(ratio "$one_s" "$floor_sync_s")"
printf 'speed-up from one core to two: %.2f, to all: %.2f\n' \
  "$(ratio "$one_s" "$two_s")" "$(ratio "$one_s" "$all_s")"
if [ -n "$have_minify" ]; then
  printf 'vokra / minify: all cores %.2f, two cores %.2f, one core %.2f\n' \
    "$(ratio "$all_s" "$minify_all_s")" "$(ratio "$two_s" "$minify_two_s")" \
    "$(ratio "$one_s" "$minify_one_s")"
  printf 'per page, all cores: vokra %.0f us, minify %.0f us\n' \
    "$(echo "$all_s * 1000000 / $pages" | bc -l)" \
    "$(echo "$minify_all_s * 1000000 / $pages" | bc -l)"
fi
printf -- '-d / -b: %.2f, -m / -b: %.2f\n' "$(ratio "$d_s" "$b_s")" "$(ratio "$m_s" "$b_s")"
one_flushes=$(flushes "$first_cpu")
if [ -n "$one_flushes" ]; then
  echo "flushes, one core: $one_flushes"
  echo "flushes, two cores: $(flushes "$two_cpus")"
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
