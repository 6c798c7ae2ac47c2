#!/usr/bin/env bash
# A whole-tree run of vokra beside the file-system floor of the same work.
#
# Usage: bench/tree_run.sh VOKRA_BINARY CORPUS_DIR
#
# The floor does, for every page of a copy of the tree, what an in-place
# rewrite cannot avoid: write a copy beside the page, put it over the page by
# a rename, and delete the leftover. vokra then runs on two more copies of
# the same tree, without and with a backup. vokra flushes each new file to
# disk before it renames it into place, so the floor is measured both
# without and with that flush. Each figure is the best of three runs, each
# on a fresh copy flushed to disk first; the page cache is warm for all.
set -euo pipefail

vokra=$(realpath "$1")
corpus=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/vokra-tree.XXXXXX")
trap 'rm -rf "$work"' EXIT

bytes=$(du -sb "$corpus" | cut -f1)
pages=$(find "$corpus" -type f \( -name '*html' -o -name '*.htm' \) | wc -l)

seconds() {  # seconds COMMAND...: wall time of one run
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

here=$(dirname "$(realpath "$0")")
floor() { python3 "$here/tree_floor.py" "$1"; }
floor_fsync() { python3 "$here/tree_floor.py" "$1" --fsync; }

best() {  # best NAME COMMAND...: best of three, each on a fresh copy
  local name=$1 best=""
  shift
  for _ in 1 2 3; do
    rm -rf "$work/tree" && cp -r "$corpus" "$work/tree"
    # On disk before the clock starts, as the pages of a real site are: the
    # run is timed, not the flush of the copy just made.
    sync
    local t
    t=$(seconds "$@" "$work/tree")
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" -eq 1 ]; then best=$t; fi
  done
  printf '%-22s %8.3f s  %8.1f MB/s\n' "$name" "$best" "$(echo "$bytes / $best / 1000000" | bc -l)" >&2
  echo "$best"
}

run_plain() { "$vokra" "$1" || [ $? -eq 1 ]; }
run_backup() { "$vokra" "$1" -b || [ $? -eq 1 ]; }

echo "$pages pages, $((bytes / 1000000)) MB, in $work" >&2
floor_s=$(best "floor" floor)
floor_sync_s=$(best "floor with fsync" floor_fsync)
plain_s=$(best "vokra" run_plain)
backup_s=$(best "vokra -b" run_backup)
ratio() { echo "$1 / $2" | bc -l; }
printf 'vokra / floor: %.2f, with fsync in the floor: %.2f\n' \
  "$(ratio "$plain_s" "$floor_s")" "$(ratio "$plain_s" "$floor_sync_s")"
printf 'vokra -b / floor: %.2f, with fsync in the floor: %.2f\n' \
  "$(ratio "$backup_s" "$floor_s")" "$(ratio "$backup_s" "$floor_sync_s")"
