#!/usr/bin/env bash
# Checks Vokra as users get it: installs the build into a scratch prefix and
# builds the C++ and C consumer examples against it, checks the README's
# usage examples are those examples, checks the uninstall target, builds the
# Debian package, installs it (as root; otherwise unpacks it into a scratch
# root), runs the installed vokra on a sample page and as a filter, renders
# its manual page, builds the consumers against the installed package, and
# finally removes the package again.
set -euo pipefail

cd "$(dirname "$0")/.."
source .ci/install.sh
root=$PWD
jobs=${VOKRA_JOBS:-$(nproc)}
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
command -v gcc >/dev/null 2>&1 || missing+=(gcc)
command -v nm >/dev/null 2>&1 || missing+=(binutils)
install_missing "${missing[@]}"

# The README's build; quick when .ci/run has already built it.
cmake -S . -B build
cmake --build build -j"$jobs"

# --- The install tree and the consumer example ------------------------------

prefix=$work/prefix
cmake --install build --prefix "$prefix"
libdir=$(sed -n 's/^libdir=\${prefix}\///p' "$(find "$prefix" -name vokra.pc | head -n 1)")
[ -n "$libdir" ] || fail "no vokra.pc with a libdir under its prefix"
for file in bin/vokra share/man/man1/vokra.1.gz include/vokra/optimizer.h \
            include/vokra/vokra.h "$libdir/libvokra.a" "$libdir/libvokra.so.1" \
            "$libdir/cmake/vokra/vokraConfig.cmake" \
            "$libdir/pkgconfig/vokra.pc" share/doc/vokra/copyright \
            share/doc/vokra/changelog.gz; do
  [ -f "$prefix/$file" ] || fail "cmake --install left out $file"
done
# The public headers stand alone: they may include standard headers only.
for header in optimizer.h vokra.h; do
  if grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' \
       "$prefix/include/vokra/$header"; then
    fail "the installed $header includes a project header"
  fi
done
# The .pc file names the prefix installed to, as a plain path.
grep -qx "prefix=$prefix" "$prefix/$libdir/pkgconfig/vokra.pc" ||
  fail "vokra.pc does not name $prefix as its prefix"
# The shared library has its soname and exports the two public interfaces
# only: the C functions and, by their mangled names, vokra::optimize and the
# members of vokra::Optimizer.
shared=$prefix/$libdir/libvokra.so.1
grep -q 'SONAME.*\[libvokra\.so\.1\]' <<<"$(readelf -d "$shared")" ||
  fail "libvokra.so.1 has no soname libvokra.so.1"
exported=$(nm -D --defined-only "$shared" | awk '{ print $3 }')
unexpected=$(grep -Ev '^(vokra_[a-z_]+|_ZN5vokra8optimize(E|B5cxx11E).*|_ZN5vokra9Optimizer.*)@@VOKRA_1$|^VOKRA_1$' \
  <<<"$exported" || true)
[ -z "$unexpected" ] || fail "libvokra.so.1 exports more than its interface: $unexpected"
for symbol in vokra_version vokra_optimize vokra_stream_write vokra_run; do
  grep -q "^$symbol@@VOKRA_1\$" <<<"$exported" || fail "libvokra.so.1 lacks $symbol"
done
echo "ok: libvokra.so.1 exports only the public interface"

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

# The C consumers: the README's example prints what the C++ one prints, and
# the check program checks bytes, chunks, errors and a run over a tree.
c_flags=(-std=c99 -Wall -Wextra -Wpedantic -Werror)
cmake -S examples/c_consumer -B "$work/c_consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="${c_flags[*]}"
cmake --build "$work/c_consumer"
check_consumer "$work/c_consumer/c_example" "C example built with find_package(vokra)"
"$work/c_consumer/c_check" || fail "the C check program failed against the install"
echo "ok: C check program built with find_package(vokra)"

PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
export PKG_CONFIG_PATH
# The library is found at run time through its directory, not an rpath.
LD_LIBRARY_PATH=$prefix/$libdir
export LD_LIBRARY_PATH
# shellcheck disable=SC2046 # pkg-config's output is meant to be split.
g++ -std=c++17 -o "$work/consumer-pc" examples/consumer/main.cpp \
  $(pkg-config --cflags --libs vokra)
check_consumer "$work/consumer-pc" "consumer built with pkg-config"
# shellcheck disable=SC2046
gcc "${c_flags[@]}" -o "$work/c_check-pc" examples/c_consumer/check.c \
  $(pkg-config --cflags --libs vokra)
"$work/c_check-pc" >/dev/null || fail "the C check program built with pkg-config failed"
echo "ok: C check program built with pkg-config"
unset PKG_CONFIG_PATH LD_LIBRARY_PATH

# The README shows the examples verbatim: the fenced block (of language $2)
# after the line naming the file $1; $3 names the example in messages.
check_readme_example() {
  local file=$1 language=$2 what=$3 shown=$work/readme-example.$2
  awk -v mark="<!-- $file -->" -v fence="\`\`\`$language" '
    $0 == mark { marked = 1; next }
    marked && $0 == fence { inside = 1; next }
    inside && /^```$/ { exit }
    inside { print }' README.md >"$shown"
  diff -u "$file" "$shown" || fail "README's $what differs from $file"
  echo "ok: README's $what is $file"
}
check_readme_example examples/consumer/main.cpp cpp "usage example"
check_readme_example examples/c_consumer/example.c c "C example"

# The uninstall target removes everything the install put there.
cmake --build build --target uninstall >/dev/null
left=$(find "$prefix" -type f -o -type l)
[ -z "$left" ] || fail "uninstall left $left"
echo "ok: the uninstall target removes the install"

# The manual page renders without a warning.
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l docs/vokra.1 \
  >"$work/vokra.1.txt" 2>"$work/man-warnings.txt"
if [ -s "$work/man-warnings.txt" ]; then
  cat "$work/man-warnings.txt" >&2
  fail "the manual page renders with warnings"
fi

# --- The Debian package -----------------------------------------------------

# A package is built for its own prefix, /usr, where the libraries go to
# the multiarch directory and the .pc file names /usr.
cmake -S . -B "$work/deb-build" -DCMAKE_INSTALL_PREFIX=/usr \
  -DVOKRA_BUILD_TESTS=OFF -DVOKRA_BUILD_BENCHMARKS=OFF
cmake --build "$work/deb-build" -j"$jobs"
(cd "$work/deb-build" && cpack -G DEB)
deb=$(ls "$work"/deb-build/vokra_*.deb)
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
multiarch=$(gcc -print-multiarch)
for member in usr/share/man/man1/vokra.1.gz usr/share/doc/vokra/changelog.gz \
              usr/include/vokra/vokra.h "usr/lib/$multiarch/libvokra.so.1.0.0" \
              "usr/lib/$multiarch/pkgconfig/vokra.pc"; do
  grep -q " \./$member\$" <<<"$contents" || fail "the package has no $member"
done
grep -qx 'prefix=/usr' <<<"$(dpkg-deb --fsys-tarfile "$deb" |
  tar -xO "./usr/lib/$multiarch/pkgconfig/vokra.pc")" ||
  fail "the packaged vokra.pc does not name /usr"
grep -qx 'activate-noawait ldconfig' <<<"$(dpkg-deb -I "$deb" triggers)" ||
  fail "the package has no ldconfig trigger"
# The maintainer is the one who signed the latest changelog entry.
signer=$(sed -n 's/^ -- \(.* <[^>]*>\)  .*/\1/p' docs/changelog | head -n 1)
[ "$(dpkg-deb -f "$deb" Maintainer)" = "$signer" ] ||
  fail "the package's maintainer is not $signer"
grep -q "^vokra ($version) " docs/changelog ||
  fail "docs/changelog does not begin with version $version"
# No error by Debian's policy. The warnings left come from shipping the
# tool and the library in one package: Debian would split off libvokra1
# and libvokra-dev, and CPack's maintainer scripts call ldconfig beside
# the trigger.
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
  apt-get install -y -o DPkg::Lock::Timeout=600 "$deb"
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
# As a filter: standard input to standard output, status 0.
status=0
printf '<p>Hello   <b>world</b>\r\n   again</p>\n' |
  "$vokra_binary" - --t >"$work/sample/filtered" || status=$?
[ "$status" -eq 0 ] || fail "vokra - exited with $status, expected 0"
printf '<P>Hello <B>world</B> again</P>' | cmp -s - "$work/sample/filtered" ||
  fail "vokra - wrote '$(cat "$work/sample/filtered")'"
echo "ok: installed vokra works as a filter"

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
  cmake -S examples/c_consumer -B "$work/c_consumer-system"
else
  cmake -S examples/c_consumer -B "$work/c_consumer-system" \
    -DCMAKE_PREFIX_PATH="$installed_root/usr"
fi
cmake --build "$work/c_consumer-system"
"$work/c_consumer-system/c_check" >/dev/null ||
  fail "the C check program failed against the package"
echo "ok: C check program built against the package"
if [ "$installed_root" = / ]; then
  # shellcheck disable=SC2046
  gcc "${c_flags[@]}" -o "$work/c_check-system" examples/c_consumer/check.c \
    $(pkg-config --cflags --libs vokra)
  "$work/c_check-system" >/dev/null || fail "the C check program failed with pkg-config"
  echo "ok: C check program built with the package's pkg-config file"
fi

if [ "$installed_root" = / ]; then
  dpkg --purge vokra
  trap - EXIT
  [ ! -e /usr/bin/vokra ] || fail "/usr/bin/vokra is still there after purge"
  echo "ok: package removed"
fi
echo "Package checks passed."
