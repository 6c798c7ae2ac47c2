#!/usr/bin/env bash
# Bytes out / bytes in on a tree of real pages, in one run on the same pages:
# vokra with no options, c, x, cx and rdctmsax, Debian's Go minifier
# (`minify`, every reduction it has left on, as it comes) and
# html-minifier-terser with every option that shrinks a page and keeps it
# valid. A page a tool fails on (exit status, an exception, "Failed.") is
# counted for that tool, and the table compares the tools on the pages that
# all of them did.
#
# Usage: bench/x_sizes.sh VOKRA [PAGES_DIR [BASE_VOKRA]]
#   VOKRA       the vokra binary to measure, such as build/cli/vokra
#   PAGES_DIR   the tree of pages (default /var/tmp/vokra-docs); only read:
#               every tool works on a copy in a scratch tree
#   BASE_VOKRA  another vokra binary, such as one built before a change;
#               its x and cx are measured beside the others
#
# Takes every file whose name ends in "html" or ".htm", as vokra does.
# Needs python3, and for the two peers: minify (apt-get install minify) and
# html-minifier-terser in $HMT_DIR (default /var/tmp/hmt), installed with
#   npm install --prefix /var/tmp/hmt --no-audit --no-fund html-minifier-terser@7
# A peer that is not installed is left out of the table. The scratch tree
# goes in $TMPDIR (default /var/tmp) and is removed at the end.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 3 ]; then
  sed -n 's/^# \{0,1\}//; 10,15p' "$0" >&2
  exit 2
fi
vokra=$(realpath "$1")
pages=$(cd "${2:-/var/tmp/vokra-docs}" && pwd)
base=${3:+$(realpath "$3")}
hmt=${HMT_DIR:-/var/tmp/hmt}
scratch=$(mktemp -d "${TMPDIR:-/var/tmp}/vokra-x-sizes.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

(cd "$pages" && find . -type f \( -name '*html' -o -name '*.htm' \) -print0 | sort -z) \
  >"$scratch/list"
mkdir -p "$scratch/out" "$scratch/failed"
tools=()

# vokra works in place: on a copy of the tree, every page at once. A page
# it fails on is named in its "Failed." line.
run_vokra() {  # NAME BINARY [OPTIONS]
  local name=$1 binary=$2 tree="$scratch/out/$1"
  mkdir -p "$tree"
  (cd "$pages" && xargs -0 cp --parents -t "$tree") <"$scratch/list"
  (cd "$scratch/out" && "$binary" "$name" ${3:+"$3"}) >"$scratch/$name.log" || true
  sed -n "s|^Optimizing to file: $name/\(.*\)\.Vokra\.Temporary \.\.\. Failed\.\$|./\1|p" \
    "$scratch/$name.log" >"$scratch/failed/$name"
  tools+=("$name")
}
run_vokra vokra "$vokra"
run_vokra vokra--c "$vokra" --c
run_vokra vokra--x "$vokra" --x
run_vokra vokra--cx "$vokra" --cx
run_vokra vokra--rdctmsax "$vokra" --rdctmsax
if [ -n "$base" ]; then
  run_vokra base--x "$base" --x
  run_vokra base--cx "$base" --cx
fi

# The Go minifier, page by page from standard input, so that each failure
# is its own.
if command -v minify >/dev/null 2>&1; then
  tree="$scratch/out/minify"
  : >"$scratch/failed/minify"
  while IFS= read -r -d '' page; do
    mkdir -p "$tree/$(dirname "$page")"
    if ! minify --type html <"$pages/$page" >"$tree/$page" 2>/dev/null; then
      printf '%s\n' "$page" >>"$scratch/failed/minify"
    fi
  done <"$scratch/list"
  tools+=(minify)
else
  echo "(minify is not installed: left out)"
fi

# html-minifier-terser, every page in one Node.js process. Left out: the
# options that make a page render differently or make it invalid HTML
# (collapseInlineTagWhitespace, removeEmptyElements, removeTagWhitespace),
# minifyURLs, which needs the site's address, and sorting attributes and
# class names, which helps only a compressor. Pages are read as UTF-8 where
# they are valid UTF-8, as Latin-1 otherwise, and written the same way.
if [ -d "$hmt/node_modules/html-minifier-terser" ] && command -v node >/dev/null 2>&1; then
  cat >"$scratch/hmt.cjs" <<'EOF'
'use strict';
const fs = require('fs');
const path = require('path');
const [modulePath, pages, list, out, failed] = process.argv.slice(2);
const { minify } = require(modulePath);
const settings = {
  collapseWhitespace: true, removeComments: true, removeOptionalTags: true,
  removeRedundantAttributes: true, removeScriptTypeAttributes: true,
  removeStyleLinkTypeAttributes: true, useShortDoctype: true, minifyCSS: true, minifyJS: true,
  removeAttributeQuotes: true, collapseBooleanAttributes: true, removeEmptyAttributes: true,
  decodeEntities: true, noNewlinesBeforeTagClose: true, processConditionalComments: true,
  sortAttributes: false, sortClassName: false,
};
const utf8 = new TextDecoder('utf-8', { fatal: true });
(async () => {
  const failures = [];
  for (const page of fs.readFileSync(list, 'latin1').split('\0').filter(Boolean)) {
    const bytes = fs.readFileSync(path.join(pages, page));
    let encoding = 'utf8';
    try {
      utf8.decode(bytes);
    } catch {
      encoding = 'latin1';
    }
    try {
      const result = await minify(bytes.toString(encoding), settings);
      fs.mkdirSync(path.dirname(path.join(out, page)), { recursive: true });
      fs.writeFileSync(path.join(out, page), result, encoding);
    } catch {
      failures.push(page);
    }
  }
  fs.writeFileSync(failed, failures.map((p) => p + '\n').join(''));
})();
EOF
  node "$scratch/hmt.cjs" "$hmt/node_modules/html-minifier-terser" "$pages" "$scratch/list" \
    "$scratch/out/html-minifier-terser" "$scratch/failed/html-minifier-terser"
  tools+=(html-minifier-terser)
else
  echo "(html-minifier-terser is not in $hmt: left out)"
fi

# The table: each tool's bytes out over the bytes in of the pages every tool
# did, and its failures.
python3 - "$pages" "$scratch" "${tools[@]}" <<'EOF'
import os
import sys

pages, scratch, tools = sys.argv[1], sys.argv[2], sys.argv[3:]
with open(os.path.join(scratch, 'list'), 'rb') as f:
    names = [n.decode('latin-1') for n in f.read().split(b'\0') if n]
failed = {}
for tool in tools:
    with open(os.path.join(scratch, 'failed', tool), encoding='latin-1') as f:
        failed[tool] = {line.rstrip('\n') for line in f if line.strip()}
common = [n for n in names
          if all(n not in failed[t] and os.path.isfile(os.path.join(scratch, 'out', t, n))
                 for t in tools)]
size_in = sum(os.path.getsize(os.path.join(pages, n)) for n in common)
print(f'{len(names)} pages, {len(common)} done by every tool: {size_in} bytes in')
print('| Tool | Pages failed | Bytes out | Out / in |')
print('|---|---:|---:|---:|')
for tool in tools:
    size_out = sum(os.path.getsize(os.path.join(scratch, 'out', tool, n)) for n in common)
    print(f'| {tool} | {len(failed[tool])} | {size_out} | {100 * size_out / size_in:.2f} % |')
EOF
