#!/usr/bin/env bash
# The whole process on one large page beside a naive loop over the same
# bytes in memory: the real pages of a tree are joined into one page of at
# least SIZE_MB on tmpfs, then, taking turns on one core, `vokra PAGE` (a
# fresh copy each time: read, optimize, write, flush, rename) and
# bench/naive_collapse.c's blank-collapsing loop (the loop alone is timed).
# Prints each round's seconds and the ratio loop / process (1 = as fast as
# the loop).
#
# Usage: bench/big_page.sh VOKRA [PAGES_DIR [SIZE_MB [ROUNDS [CPU [LETTERS]]]]]
#   VOKRA      the binary to measure (build/cli/vokra)
#   PAGES_DIR  a tree of pages to join (default /var/tmp/vokra-docs)
#   SIZE_MB    the least size of the joined page (default 100)
#   ROUNDS     rounds of one run each (default 5)
#   CPU        the core to run on (default 3)
#   LETTERS    option letters for vokra, without "--" (default none)
set -euo pipefail

vokra=$(realpath "$1")
pages=${2:-/var/tmp/vokra-docs}
size_mb=${3:-100}
rounds=${4:-5}
cpu=${5:-3}
letters=${6:-}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /dev/shm/vokra-big.XXXXXX)
trap 'rm -rf "$work"' EXIT

cc -O2 -o "$work/naive_collapse" "$root/bench/naive_collapse.c"
find "$pages" -name '*.html' -type f | sort >"$work/list"
while [ "$(stat -c %s "$work/page.src" 2>/dev/null || echo 0)" -lt $((size_mb << 20)) ]; do
  xargs -d '\n' cat <"$work/list" >>"$work/page.src"
done
echo "page: $(($(stat -c %s "$work/page.src") >> 20)) MB from $(wc -l <"$work/list") pages; cpu $cpu; options: ${letters:-none}"

args=()
[ -n "$letters" ] && args=("--$letters")
for round in $(seq "$rounds"); do
  cp "$work/page.src" "$work/page.html"
  start=$(date +%s.%N)
  taskset -c "$cpu" "$vokra" "$work/page.html" "${args[@]}" >/dev/null || true
  process=$(echo "$(date +%s.%N) - $start" | bc -l)
  loop=$(taskset -c "$cpu" "$work/naive_collapse" "$work/page.src" | cut -d' ' -f1)
  printf 'round %d: vokra %.3f s, loop %.3f s, loop/vokra %.2f\n' \
    "$round" "$process" "$loop" "$(echo "$loop / $process" | bc -l)"
done
