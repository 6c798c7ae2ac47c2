#!/usr/bin/env bash
# The npm package's throughput beside the native engine, html-minifier-terser
# and minify-html, in one run on one corpus (bench/package_bench.mjs prints
# the table). Builds what it needs: the native benchmark in build/, the
# package with wasm/build.sh, and a project in build-wasm/bench with the
# package and the two minifiers from npm (either may be missing: it is then
# left out).
#
# Usage: bench/package_bench.sh [CORPUS_DIR [SECONDS]]
#   CORPUS_DIR  pages to measure on; written by bench/make_corpus.py (64 MB)
#               when it does not exist. Default /tmp/corpus.
#   SECONDS     the least time spent on each contender (default 10)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
corpus=${1:-/tmp/corpus}
seconds=${2:-10}
[ -d "$corpus" ] || python3 "$root/bench/make_corpus.py" "$corpus" 64
corpus=$(cd "$corpus" && pwd)

cd "$root"
[ -f build/CMakeCache.txt ] || cmake -S . -B build
cmake --build build -j4 --target vokra_bench
wasm/build.sh build-wasm/dist
version=$(sed -n 's/^project(vokra VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

project=$root/build-wasm/bench
mkdir -p "$project"
[ -f "$project/package.json" ] || echo '{ "name": "vokra-package-bench", "private": true }' >"$project/package.json"
(cd "$project" &&
  npm install --no-audit --no-fund "$root/build-wasm/dist/vokra-$version.tgz" &&
  { npm install --no-audit --no-fund html-minifier-terser@7 ||
      echo "html-minifier-terser could not be installed"; } &&
  { npm install --no-audit --no-fund @minify-html/node@0.18 ||
      echo "@minify-html/node could not be installed"; })

# package_bench.mjs runs the native engine on the same pages before the rest
# and again after them.
cd "$project"
VOKRA_NATIVE_BENCH=$root/build/bench/vokra_bench \
  node "$root/bench/package_bench.mjs" "$corpus" "" "$seconds"
