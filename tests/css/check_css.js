// Checks that CSS compaction keeps every style sheet the same: each sheet
// here (and any file named after the modules directory), and a few
// thousand random sheets made of the pieces where the rules matter, are
// compacted, and the css-tree parser must build the same tree from both,
// written out the same way. A second compaction must change nothing. Random
// sheets that css-tree does not parse whole (it keeps raw text, blanks and
// all, for what it does not know) are left out.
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

// Random sheets, the same ones each run.
let seed = 24;
function random(n) {
  seed = (seed + 0x6d2b79f5) | 0;
  let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
  t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
  return ((t ^ (t >>> 14)) >>> 0) % n;
}
const pick = (list) => list[random(list.length)];
const blank = () => pick(['', '', ' ', '  ', '\n', '\t', '/*c*/', ' /*c*/ ', '\n  ']);
const simple = () => pick(['a', 'div', '.c', '#d', '*', '[x]', '[x="a b"]', ':hover', '::before', 'p.c',
  'li:nth-child(2n+1)', ':not(.x)', '.\\31 0', '.a\\,b', 'ul', 'x-y']);
function selector() {
  let s = simple();
  for (let i = random(4); i > 0; i--) {
    const combinator = pick([' ', '>', '+', '~', '', ' ']);
    if (combinator === '') s += pick([':hover', '.e', '[y]', '::after']);
    else if (combinator === ' ') s += pick([' ', '  ', '\n', ' /*c*/ ']) + simple();
    else s += blank() + combinator + blank() + simple();
  }
  return s;
}
const valuePiece = () => pick(['1px', '-2px', '0', 'red', '#fff', 'auto', '"s  t"', "'q'", 'url(a b.png)',
  'url( "x)" )', 'calc(1px + 2px)', 'calc( 100% - 3em )', 'rgb(1, 2, 3)', 'var(--x)', '1.5', '50%',
  'attr(data-x)', '\\31 x']);
function value() {
  let v = valuePiece();
  for (let i = random(4); i > 0; i--) v += pick([' ', '  ', '\n', ' /*c*/ ', ',', ' , ', ' / ']) + valuePiece();
  if (random(5) === 0) v += blank() + '!important';
  return v;
}
function declarations() {
  let d = '';
  for (let i = random(4); i >= 0; i--) {
    if (random(6) === 0) {
      d += blank() + '--v' + random(9) + ':' + pick([' 1px  2px ', ' {a;b} ', '', ' x /* y */ ']) + ';';
    } else {
      const property = pick(['color', 'margin', 'font-family', 'background', 'width', 'content', 'transition']);
      d += blank() + property + blank() + ':' + blank() + value() + blank() + (i > 0 || random(2) ? ';' : '');
    }
  }
  return d + blank();
}
function rule() {
  let selectors = selector();
  for (let i = random(3); i > 0; i--) selectors += blank() + ',' + blank() + selector();
  return selectors + blank() + '{' + declarations() + '}';
}
function sheet() {
  let s = blank();
  for (let i = 1 + random(4); i > 0; i--) {
    const kind = random(8);
    if (kind === 0) {
      s += '@media' + pick([' screen', ' (min-width:' + blank() + '40em)', ' screen and (max-width: 600px)',
        ' print, ( orientation : landscape )']) + blank() + '{' + blank() + rule() + blank() + rule() + blank() + '}';
    } else if (kind === 1) {
      s += '@supports (display:' + blank() + 'grid)' + blank() + '{' + rule() + '}';
    } else {
      s += rule();
    }
    s += blank();
  }
  return s;
}
function whole(css) {
  let raw = false;
  csstree.walk(csstree.parse(css, { parseValue: true, parseCustomProperty: false }), (node) => {
    if (node.type === 'Raw') raw = true;
  });
  return !raw;
}
function compactAll(sheets) {
  const run = spawnSync(compactor, ['-'], { input: sheets.join('\0') + '\0', encoding: 'latin1' });
  if (run.status !== 0) throw new Error(`compactor exited ${run.status}: ${run.stderr}`);
  return run.stdout.split('\0').slice(0, sheets.length);
}
const sheets = [];
for (let i = 0; i < 8000 && sheets.length < 2000; i++) {
  const s = sheet();
  if (whole(s)) sheets.push(s);
}
const once = compactAll(sheets);
const twice = compactAll(once);
let randomFailures = 0;
for (let i = 0; i < sheets.length; i++) {
  if (tree(sheets[i]) === tree(once[i]) && twice[i] === once[i]) continue;
  if (++randomFailures <= 5) {
    console.log(`random sheet ${JSON.stringify(sheets[i])}`);
    console.log(`  compacted ${JSON.stringify(once[i])}${twice[i] === once[i] ? '' : ' (changed again)'}`);
  }
}
console.log(`${sheets.length} random sheets; ${randomFailures} failures`);
failures += randomFailures;
process.exit(failures === 0 ? 0 : 1);
