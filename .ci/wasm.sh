#!/usr/bin/env bash
# Builds the npm package of the engine with wasm/build.sh, installs the packed
# tarball into a scratch project and runs the package's tests there with
# node --test: the same bytes as the native tool built from this tree, the
# interface and its errors, the heap, the declarations and one run in
# headless Chromium.
set -euo pipefail

cd "$(dirname "$0")/.."
source .ci/install.sh
root=$(pwd)

missing=()
command -v emcmake >/dev/null 2>&1 || missing+=(emscripten)
dpkg -s node-acorn >/dev/null 2>&1 || missing+=(node-acorn)
command -v chromium >/dev/null 2>&1 || missing+=(chromium)
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)
install_missing "${missing[@]}"

# The native tool to compare with, from the same tree (the README's build).
[ -f build/CMakeCache.txt ] || cmake -S . -B build
cmake --build build -j"$(nproc)" --target vokra

work=$root/build-wasm
python3 bench/make_corpus.py "$work/corpus" 8
wasm/build.sh "$work/dist"
version=$(sed -n 's/^project(vokra VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

# A project of its own, as a user's would be; the browser comes from Debian,
# so playwright-core downloads none.
scratch=$work/scratch
rm -rf "$scratch"
mkdir -p "$scratch/test"
echo '{ "name": "vokra-package-tests", "private": true }' >"$scratch/package.json"
cp wasm/test/* "$scratch/test/"
(cd "$scratch" &&
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm install --no-audit --no-fund \
    "$work/dist/vokra-$version.tgz" playwright-core@1 typescript@5 @types/node@20)

cd "$scratch"
VOKRA_SOURCE=$root VOKRA_NATIVE=$root/build/cli/vokra VOKRA_CORPUS=$work/corpus \
  node --test test/*.test.mjs
