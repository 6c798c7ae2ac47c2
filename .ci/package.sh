#!/usr/bin/env bash
# Checks Vokra as users get it: installs the build into a scratch prefix and
# builds the consumer example against it, checks the README's usage example
# is that example, builds the Debian package, installs it (as root; otherwise
# unpacks it into a scratch root), runs the installed vokra on a sample page
# and renders its manual page, builds the consumer against the installed
# package, and finally removes the package again.
set -euo pipefail

cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
work=$root/build-package
rm -rf "$work"
mkdir -p "$work"

fail() {
  echo "package check failed: $*" >&2
  exit 1
}

is_root() { [ "$(id -u)" -eq 0 ]; }

# dpkg-shlibdeps (dpkg-dev) and file are what CPack needs for the package's
# dependency list; man-db renders the manual page; lintian checks the
# package against Debian's policy.
missing=()
command -v dpkg-shlibdeps >/dev/null 2>&1 || missing+=(dpkg-dev)
command -v file >/dev/null 2>&1 || missing+=(file)
command -v man >/dev/null 2>&1 || missing+=(man-db)
command -v pkg-config >/dev/null 2>&1 || missing+=(pkgconf)
command -v lintian >/dev/null 2>&1 || missing+=(lintian)
if [ ${#missing[@]} -gt 0 ]; then
  is_root || fail "missing ${missing[*]}; run as root to install them"
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The README's build; quick when .ci/run has already built it.
cmake -S . -B build
cmake --build build -j"$jobs"

# --- The install tree and the consumer example ------------------------------

prefix=$work/prefix
cmake --install build --prefix "$prefix"
for file in bin/vokra share/man/man1/vokra.1.gz include/vokra/optimizer.h \
            lib/libvokra.a lib/cmake/vokra/vokraConfig.cmake \
            lib/pkgconfig/vokra.pc share/doc/vokra/copyright \
            share/doc/vokra/changelog.gz; do
  [ -f "$prefix/$file" ] || fail "cmake --install left out $file"
done
# The public header stands alone: it may include standard headers only.
if grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' \
     "$prefix/include/vokra/optimizer.h"; then
  fail "the installed header includes a project header"
fi

# The consumer's expected output for a fixed standard input.
consumer_input=$'<a href="x.html">Home</a>\n   <i>x</i>\n'
consumer_expected=$'<P CLASS=x>Hello, <B>world</B></P>\n<a href=x.html>Home</a> <i>x</i>'

check_consumer() {  # binary, description
  local got
  got=$(printf '%s' "$consumer_input" | "$1") ||
    fail "$2 exited with status $?"
  [ "$got" = "$consumer_expected" ] ||
    fail "$2 printed '$got', expected '$consumer_expected'"
  echo "ok: $2"
}

cmake -S examples/consumer -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix"
cmake --build "$work/consumer"
check_consumer "$work/consumer/consumer" "consumer built with find_package(vokra)"

PKG_CONFIG_PATH=$prefix/lib/pkgconfig
export PKG_CONFIG_PATH
# shellcheck disable=SC2046 # pkg-config's output is meant to be split.
g++ -std=c++17 -o "$work/consumer-pc" examples/consumer/main.cpp \
  $(pkg-config --cflags --libs vokra)
unset PKG_CONFIG_PATH
check_consumer "$work/consumer-pc" "consumer built with pkg-config"

# The README shows examples/consumer/main.cpp verbatim: the fenced block
# after the line naming that file.
awk '/^<!-- examples\/consumer\/main.cpp -->$/ { marked = 1; next }
     marked && /^```cpp$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside { print }' README.md >"$work/readme-example.cpp"
diff -u examples/consumer/main.cpp "$work/readme-example.cpp" ||
  fail "README's usage example differs from examples/consumer/main.cpp"
echo "ok: README's usage example is examples/consumer/main.cpp"

# The manual page renders without a warning.
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l docs/vokra.1 \
  >"$work/vokra.1.txt" 2>"$work/man-warnings.txt"
if [ -s "$work/man-warnings.txt" ]; then
  cat "$work/man-warnings.txt" >&2
  fail "the manual page renders with warnings"
fi

# --- The Debian package -----------------------------------------------------

rm -f build/vokra_*.deb
(cd build && cpack -G DEB)
deb=$(ls build/vokra_*.deb)
version=$(sed -n 's/^project(vokra VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
grep -q "^\.TH VOKRA 1 .* \"vokra $version\"" docs/vokra.1 ||
  fail "docs/vokra.1 does not name version $version in its .TH line"
[ "$(dpkg-deb -f "$deb" Package)" = vokra ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
# Outputs are read whole before matching: under pipefail, grep -q closing a
# pipe early could make the writer fail and the check with it.
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libc6' <<<"$depends" || fail "Depends lacks libc6"
grep -q 'libstdc++6' <<<"$depends" || fail "Depends lacks libstdc++6"
grep -q ' \./usr/share/doc/vokra/copyright$' <<<"$(dpkg-deb -c "$deb")" ||
  fail "the package has no copyright file"
contents=$(dpkg-deb -c "$deb")
for member in usr/share/man/man1/vokra.1.gz usr/share/doc/vokra/changelog.gz; do
  grep -q " \./$member\$" <<<"$contents" || fail "the package has no $member"
done
grep -q "^vokra ($version) " docs/changelog ||
  fail "docs/changelog does not begin with version $version"
# No error by Debian's policy. The one warning left: the .pc file is in
# /usr/lib/pkgconfig, not the multiarch directory.
lintian_status=0
lintian_report=$(lintian --fail-on error "$deb" 2>&1) || lintian_status=$?
grep -v 'running with root privileges' <<<"$lintian_report" || true
[ "$lintian_status" -eq 0 ] || fail "lintian finds errors in $deb"
echo "ok: $deb: $(dpkg-deb -f "$deb" Package) $(dpkg-deb -f "$deb" Version)," \
  "depends on $(dpkg-deb -f "$deb" Depends)"

# Installed system-wide only as root, and only when no vokra package is there
# already (that one is not ours to replace or remove); otherwise unpacked.
installed_root=
if is_root && ! grep -q 'install ok installed' \
     <<<"$(dpkg-query -W -f '${Status}' vokra 2>/dev/null || true)"; then
  # Other clones on this machine may run the same check: one at a time, so
  # no run removes the package while another one is testing it.
  exec 9>/tmp/vokra-package-check.lock
  flock -w 1800 9 || fail "waited too long for another package check"
  trap 'dpkg --purge vokra >/dev/null || true' EXIT
  apt-get install -y -o DPkg::Lock::Timeout=600 "./$deb"
  installed_root=/
  vokra_binary=$(command -v vokra)
  [ "$vokra_binary" = /usr/bin/vokra ] || fail "vokra is not /usr/bin/vokra"
else
  echo "Unpacking $deb into a scratch root instead of installing it."
  installed_root=$work/root
  dpkg-deb -x "$deb" "$installed_root"
  vokra_binary=$installed_root/usr/bin/vokra
fi

# The installed vokra on a sample page: exit status 1 is success.
page=$work/sample/page.html
mkdir -p "$work/sample"
printf '<p>Hello   <b>world</b>\r\n   again</p>\n' >"$page"
status=0
"$vokra_binary" "$page" >"$work/sample/stdout" || status=$?
[ "$status" -eq 1 ] || fail "installed vokra exited with $status, expected 1"
printf '<p>Hello <b>world</b> again</p>' >"$work/sample/expected.html"
cmp -s "$work/sample/expected.html" "$page" ||
  fail "installed vokra wrote '$(cat "$page")'"
grep -q 'Replacing original file: .*page.html ... Done.' "$work/sample/stdout" ||
  fail "installed vokra did not report the replacement"
# A bad argument prints the usage text and ends with 255.
status=0
"$vokra_binary" "$page" -x >"$work/sample/stdout" || status=$?
[ "$status" -eq 255 ] || fail "a bad command exited with $status, expected 255"
grep -q '^Usage: ' "$work/sample/stdout" || fail "no usage text after a bad command"

# The README's first steps: optimize a copy of the sample site with a
# backup, then move the backups back; the site is then as it was.
cp -r examples/site "$work/site"
status=0
"$vokra_binary" "$work/site" -b >/dev/null || status=$?
[ "$status" -eq 1 ] || fail "vokra site -b exited with $status"
[ -f "$work/site/index.html.Vokra.Save" ] || fail "no backup after -b"
cmp -s examples/site/index.html "$work/site/index.html" &&
  fail "vokra site -b left index.html unchanged"
status=0
"$vokra_binary" "$work/site" -m >/dev/null || status=$?
[ "$status" -eq 1 ] || fail "vokra site -m exited with $status"
diff -r examples/site "$work/site" || fail "vokra site -m did not undo -b"
echo "ok: installed vokra optimizes, backs up and moves the backups back"

# The installed manual page.
manual=$installed_root/usr/share/man/man1/vokra.1.gz
if [ "$installed_root" = / ]; then
  if [ -f "$manual" ]; then
    MANWIDTH=80 man -P cat vokra >"$work/man.txt"
  else
    # Some minimal images tell dpkg to leave out every manual page.
    echo "dpkg left out $manual (path-exclude?); rendering the packaged file."
    dpkg-deb -x "$deb" "$work/root"
    man -l "$work/root/usr/share/man/man1/vokra.1.gz" >"$work/man.txt"
  fi
else
  man -l "$manual" >"$work/man.txt"
fi
grep -q 'vokra - make HTML pages smaller in place' "$work/man.txt" ||
  fail "man vokra does not show the manual page"
echo "ok: man vokra"

# The consumer against the installed package.
if [ "$installed_root" = / ]; then
  cmake -S examples/consumer -B "$work/consumer-system"
else
  cmake -S examples/consumer -B "$work/consumer-system" \
    -DCMAKE_PREFIX_PATH="$installed_root/usr"
fi
cmake --build "$work/consumer-system"
check_consumer "$work/consumer-system/consumer" "consumer built against the package"

if [ "$installed_root" = / ]; then
  dpkg --purge vokra
  trap - EXIT
  [ ! -e /usr/bin/vokra ] || fail "/usr/bin/vokra is still there after purge"
  echo "ok: package removed"
fi
echo "Package checks passed."
