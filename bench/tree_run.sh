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
# taskset, on one; without and with a backup. `minify -r -o ./ .` (Debian's
# minify package) rewrites the same pages in place on all cores. Each figure
# is the best of three runs, each on a fresh copy flushed to disk first
# (sync), so the run is timed and not the flush of the copy; the page cache
# is warm for all. The peak memory (maximum resident set) of each vokra run
# is given too.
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

# best NAME COMMAND...: best of three, each on a fresh copy
best() {
  local name=$1 best="" rss=0
  shift
  for _ in 1 2 3; do
    rm -rf "$work/tree" && cp -r "$corpus" "$work/tree"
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
  printf '%-28s %8.3f s  %7.1f MB/s  peak %6.1f MB\n' "$name" "$best" \
    "$(echo "$bytes / $best / 1000000" | bc -l)" "$(echo "$rss / 1024" | bc -l)" >&2
  echo "$best"
}

floor() { python3 "$here/tree_floor.py" .; }
floor_fsync() { python3 "$here/tree_floor.py" . --fsync; }
vokra_all() { "$vokra" .; }
vokra_one() { taskset -c "$first_cpu" "$vokra" .; }
vokra_all_b() { "$vokra" . -b; }
vokra_one_b() { taskset -c "$first_cpu" "$vokra" . -b; }
go_minify() { minify -r -o ./ . 2>/dev/null; }
export -f floor floor_fsync vokra_all vokra_one vokra_all_b vokra_one_b go_minify
export vokra here first_cpu

echo "$pages pages, $((bytes / 1000000)) MB, in $work; $(nproc) processors;" \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)" >&2
floor_s=$(best "floor, no flush" bash -c floor)
floor_sync_s=$(best "floor, fsync per page" bash -c floor_fsync)
all_s=$(best "vokra, all cores" bash -c vokra_all)
one_s=$(best "vokra, one core" bash -c vokra_one)
all_b_s=$(best "vokra -b, all cores" bash -c vokra_all_b)
one_b_s=$(best "vokra -b, one core" bash -c vokra_one_b)
if command -v minify >/dev/null 2>&1; then
  minify_s=$(best "minify -r -o ./ ., all cores" bash -c go_minify)
fi
ratio() { echo "$1 / $2" | bc -l; }
printf 'vokra / floor without flushes: %.2f (one core: %.2f)\n' \
  "$(ratio "$all_s" "$floor_s")" "$(ratio "$one_s" "$floor_s")"
printf 'vokra -b / floor without flushes: %.2f (one core: %.2f)\n' \
  "$(ratio "$all_b_s" "$floor_s")" "$(ratio "$one_b_s" "$floor_s")"
printf 'vokra / floor with fsync per page: %.2f\n' "$(ratio "$all_s" "$floor_sync_s")"
printf 'speed-up from one core to all: %.2f (with -b: %.2f)\n' \
  "$(ratio "$one_s" "$all_s")" "$(ratio "$one_b_s" "$all_b_s")"
if [ -n "${minify_s:-}" ]; then
  printf 'vokra / minify: %.2f\n' "$(ratio "$all_s" "$minify_s")"
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
