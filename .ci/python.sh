#!/usr/bin/env bash
# Builds the Python package's wheel with Debian's tools only, installs it into
# a fresh virtual environment over Debian's Python and runs its tests with
# pytest: the engine against the command-line tool, the MkDocs and Sphinx
# builds, and the runs across a local Dask cluster.
set -euo pipefail

cd "$(dirname "$0")/.."
source .ci/install.sh

# Debian's own interpreter, whatever python3 comes first on PATH.
python=/usr/bin/python3
packages=(cmake g++ python3 python3-dev python3-venv python3-pip python3-setuptools
          python3-pybind11 python3-pytest mkdocs python3-sphinx python3-distributed)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
    missing+=("$package")
done
install_missing "${missing[@]}"

jobs=${VOKRA_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}

# The command-line tool, which the tests take as the reference.
[ -f build/CMakeCache.txt ] || cmake -S . -B build
cmake --build build -j"$jobs" --target vokra

# Builds the wheel (with VOKRA_CMAKE_ARGS as given) into $1/wheel, installs
# it into a fresh environment $1/venv, and runs the tests there, from outside
# the source tree so that the installed package is the one tested. pytest
# ends with 5 when it found no tests: that is a failure too.
test_wheel() {
  local out=$1
  rm -rf "$out/wheel" "$out/venv"
  CMAKE_BUILD_PARALLEL_LEVEL=$jobs \
    "$python" -m pip wheel --no-build-isolation --no-deps --no-index python/ -w "$out/wheel"
  "$python" -m venv --system-site-packages "$out/venv"
  "$out/venv/bin/python" -m pip install --no-deps --no-index "$out"/wheel/vokra-*.whl
  local status=0
  (cd "$out" && VOKRA_CLI="$root/build/cli/vokra" "${@:2}" \
     venv/bin/python -m pytest -p no:cacheprovider -q "$root/python/tests") || status=$?
  if [ "$status" -eq 5 ]; then
    echo "pytest found no tests" >&2
  fi
  return "$status"
}

root=$PWD
mkdir -p build-python build-python-asan
test_wheel build-python env

# The same tests over a module built with AddressSanitizer and
# UndefinedBehaviorSanitizer. Python itself is not built with them: the
# runtime goes in first, with the C++ library whose exceptions it watches,
# and Python allocates with malloc so that its objects are checked too.
VOKRA_CMAKE_ARGS="-DVOKRA_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo" \
  test_wheel build-python-asan env \
  LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libstdc++.so)" \
  ASAN_OPTIONS=detect_leaks=0 PYTHONMALLOC=malloc
