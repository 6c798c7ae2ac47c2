#!/usr/bin/env bash
# The whole process on one large page beside a naive loop over the same
# bytes in memory: the real pages of a tree are joined into one page of at
# least SIZE_MB on tmpfs, then, taking turns on one core, `vokra PAGE` (a
# fresh copy each time: read, optimize, write, flush, rename) and
# bench/naive_collapse.c's blank-collapsing loop (the loop alone is timed).
# Prints each round's seconds and the ratio loop / process (1 = as fast as
# the loop), then the least and the middle of each.
#
# Usage: bench/big_page.sh VOKRA [PAGES_DIR [SIZE_MB [ROUNDS [CPU [LETTERS]]]]]
#   VOKRA      the binary to measure (build/cli/vokra)
#   PAGES_DIR  a tree of pages to join (default /var/tmp/vokra-docs)
#   SIZE_MB    the least size of the joined page (default 100)
#   ROUNDS     rounds of one run each (default 5)
#   CPU        the core to run on (default 3)
#   LETTERS    option letters for vokra, without "--" (default none)
# VOKRA_CPUS=LIST gives vokra the cores of LIST instead (taskset's form, such
# as 3-5), so that a large page is read and written on threads of their own
# beside the pass; the loop stays on CPU, and the two still take turns.
# VOKRA_BEFORE=BINARY runs that binary too in each round, on the same cores,
# for a before and after in one run.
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
vokra_cpus=${VOKRA_CPUS:-$cpu}
echo "page: $(($(stat -c %s "$work/page.src") >> 20)) MB from $(wc -l <"$work/list") pages; loop on cpu $cpu, vokra on $vokra_cpus; options: ${letters:-none}"

args=()
[ -n "$letters" ] && args=("--$letters")
before=${VOKRA_BEFORE:+$(realpath "$VOKRA_BEFORE")}
# The seconds of one run of binary $1 on a fresh copy of the page.
timed() {
  cp "$work/page.src" "$work/page.html"
  local start
  start=$(date +%s.%N)
  taskset -c "$vokra_cpus" "$1" "$work/page.html" "${args[@]}" >/dev/null || true
  echo "$(date +%s.%N) - $start" | bc -l
}
for round in $(seq "$rounds"); do
  process=$(timed "$vokra")
  loop=$(taskset -c "$cpu" "$work/naive_collapse" "$work/page.src" | cut -d' ' -f1)
  printf 'round %d: vokra %.3f s, loop %.3f s, loop/vokra %.2f' \
    "$round" "$process" "$loop" "$(echo "$loop / $process" | bc -l)"
  if [ -n "$before" ]; then
    earlier=$(timed "$before")
    printf '; before %.3f s, loop/before %.2f' "$earlier" "$(echo "$loop / $earlier" | bc -l)"
  fi
  printf '\n'
  echo "$process $loop ${earlier:-0}" >>"$work/times"
done
# The least and the middle round of each: on a shared machine the least is
# the nearest to the cost itself.
summary() {
  sort -g | awk '{t[NR] = $1} END {printf "%.3f %.3f\n", t[1], t[int((NR + 1) / 2)]}'
}
read -r vokra_least vokra_middle < <(cut -d' ' -f1 "$work/times" | summary)
read -r loop_least loop_middle < <(cut -d' ' -f2 "$work/times" | summary)
printf 'least: vokra %.3f s, loop %.3f s, loop/vokra %.2f; middle: vokra %.3f s, loop %.3f s, loop/vokra %.2f\n' \
  "$vokra_least" "$loop_least" "$(echo "$loop_least / $vokra_least" | bc -l)" \
  "$vokra_middle" "$loop_middle" "$(echo "$loop_middle / $vokra_middle" | bc -l)"
if [ -n "$before" ]; then
  read -r before_least before_middle < <(cut -d' ' -f3 "$work/times" | summary)
  printf 'before: least %.3f s, loop/before %.2f; middle %.3f s, loop/before %.2f\n' \
    "$before_least" "$(echo "$loop_least / $before_least" | bc -l)" \
    "$before_middle" "$(echo "$loop_middle / $before_middle" | bc -l)"
fi
