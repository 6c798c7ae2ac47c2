// Checks that CSS compaction keeps every style sheet the same: each sheet
// here (and any file named after the modules directory) is compacted, and
// the css-tree parser must build the same tree from both, written out the
// same way. A second compaction must change nothing.
//
// Usage: node check_css.js COMPACTOR NODE_MODULES_DIR [FILE...]
// Exits 77 (skipped) when css-tree is not in NODE_MODULES_DIR.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');

const [compactor, modules, ...extra] = process.argv.slice(2);
let csstree;
try {
  csstree = require(path.join(path.resolve(modules), 'css-tree'));
} catch (e) {
  console.log(`css-tree is not in ${modules}: skipped (npm install --prefix <dir> css-tree@3)`);
  process.exit(77);
}

function compact(file) {
  const run = spawnSync(compactor, [file], { encoding: 'latin1' });
  if (run.status !== 0) throw new Error(`compactor exited ${run.status}: ${run.stderr}`);
  return run.stdout;
}

function tree(css) {
  return csstree.generate(csstree.parse(css, { parseValue: true, parseCustomProperty: false }));
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vokra-css-'));
const files = fs.readdirSync(__dirname).filter((n) => n.endsWith('.css')).sort()
  .map((n) => path.join(__dirname, n)).concat(extra);
let failures = 0;
let bytesIn = 0;
let bytesOut = 0;
for (const file of files) {
  const source = fs.readFileSync(file, 'latin1');
  const once = compact(file);
  const copy = path.join(work, 'once.css');
  fs.writeFileSync(copy, once, 'latin1');
  const twice = compact(copy);
  bytesIn += source.length;
  bytesOut += once.length;
  const before = tree(source);
  const after = tree(once);
  if (before !== after) {
    let i = 0;
    while (i < before.length && before[i] === after[i]) i++;
    console.log(`${file}: the compacted sheet reads differently`);
    console.log(`  before: ${JSON.stringify(before.slice(Math.max(0, i - 60), i + 60))}`);
    console.log(`  after:  ${JSON.stringify(after.slice(Math.max(0, i - 60), i + 60))}`);
    failures++;
  }
  if (twice !== once) {
    console.log(`${file}: a second compaction changes the sheet`);
    failures++;
  }
}
fs.rmSync(work, { recursive: true, force: true });
console.log(`${files.length} sheets, ${bytesIn} bytes to ${bytesOut}; ${failures} failures`);
process.exit(failures === 0 ? 0 : 1);
