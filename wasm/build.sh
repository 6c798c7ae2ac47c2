#!/usr/bin/env bash
# Builds the npm package of the engine, vokra-<version>.tgz, into OUTDIR.
# Needs Debian's emscripten and node-acorn (apt-get install emscripten
# node-acorn) and npm; nothing is downloaded. The build tree is build-wasm/
# in the repository root, or VOKRA_WASM_BUILD_DIR.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "Usage: wasm/build.sh OUTDIR" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
build=${VOKRA_WASM_BUILD_DIR:-$root/build-wasm}

for tool in emcmake em++ npm node; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "wasm/build.sh: $tool is missing (apt-get install emscripten node-acorn npm)" >&2
    exit 1
  fi
done

# Debian's emscripten loads its JavaScript parser, Debian's node-acorn, through
# NODE_PATH: name the folder where Debian installs Node.js modules.
modules=/usr/share/nodejs
if acorn=$(dpkg -L node-acorn 2>/dev/null | grep -m1 '/acorn/package.json$'); then
  modules=$(dirname "$(dirname "$acorn")")
fi
export NODE_PATH="$modules${NODE_PATH:+:$NODE_PATH}"

version=$(sed -n 's/^project(vokra VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
if [ -z "$version" ]; then
  echo "wasm/build.sh: no version in CMakeLists.txt" >&2
  exit 1
fi

mkdir -p "$build"
if ! emcmake cmake -S "$root" -B "$build" -DVOKRA_WASM=ON -DCMAKE_BUILD_TYPE=Release \
     >"$build/configure.log" 2>&1; then
  cat "$build/configure.log" >&2
  exit 1
fi
cmake --build "$build" -j"${VOKRA_JOBS:-4}"

# The package tree: the two module builds, the entry points around the
# interface in wasm/js/api.js, the declarations and the package's README.
stage=$build/package
rm -rf "$stage"
mkdir -p "$stage/dist"
cp "$build/wasm/core-node.js" "$build/wasm/core-web.mjs" "$stage/dist/"
sed "s/@VERSION@/$version/g" "$root/wasm/package/package.json" >"$stage/package.json"
cp "$root/wasm/package/README.md" "$root/wasm/package/index.d.ts" "$root/LICENSE" "$stage/"

api="$root/wasm/js/api.js"
{
  echo "'use strict';"
  echo "// vokra $version for Node.js: the engine compiled to WebAssembly, ready on load."
  echo "const vokraCore = require('./core-node.js');"
  echo
  cat "$api"
  echo
  echo "const vokra = createVokra(() => {"
  echo "  const module = {};"
  echo "  vokraCore(module);  // compiles and starts at once"
  echo "  return module;"
  echo "});"
  echo "module.exports = {"
  echo "  optimize: vokra.optimize, ready: vokra.ready, heapSize: vokra.heapSize,"
  echo "  version: '$version',"
  echo "};"
  echo "module.exports.default = module.exports;"
} >"$stage/dist/index.cjs"
{
  echo "// vokra $version for Node.js as an ES module: the CommonJS build's instance."
  echo "import vokra from './index.cjs';"
  echo
  echo "export const { optimize, ready, heapSize, version } = vokra;"
  echo "export default vokra;"
} >"$stage/dist/index.mjs"
{
  echo "// vokra $version for browsers: the engine compiled to WebAssembly, which"
  echo "// compiles in the background; await ready before the first optimize()."
  echo "import vokraCore from './core-web.mjs';"
  echo
  cat "$api"
  echo
  echo "const vokra = createVokra(() => vokraCore());"
  echo "export const { optimize, ready, heapSize } = vokra;"
  echo "export const version = '$version';"
  echo "export default { optimize, ready, heapSize, version };"
} >"$stage/dist/browser.mjs"

rm -f "$out/vokra-$version.tgz"
(cd "$stage" && npm pack --silent --pack-destination "$out" >/dev/null)
test -f "$out/vokra-$version.tgz"
echo "$out/vokra-$version.tgz"
