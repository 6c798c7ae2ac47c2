// Checks that script compaction keeps every program the same: each script
// here goes through vokra inside a page, and the tokens of the compacted
// body (whitespace and comments aside) must be the tokens of the original.
//
// Usage: node check_scripts.js VOKRA_BINARY NODE_MODULES_DIR
// Exits 77 (skipped) when the acorn parser is not in NODE_MODULES_DIR.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');

const [vokra, modules] = process.argv.slice(2);
let acorn;
try {
  acorn = require(path.join(path.resolve(modules), 'acorn'));
} catch (e) {
  console.log(`acorn is not in ${modules}: skipped (npm install --prefix <dir> acorn@8)`);
  process.exit(77);
}

function tokens(source) {
  const out = [];
  for (const t of acorn.tokenizer(source, { ecmaVersion: 'latest', allowHashBang: true })) {
    out.push({ text: t.type.label + ' ' + (t.value === undefined ? '' : String(t.value)), start: t.start });
  }
  return out;
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vokra-scripts-'));
let failures = 0;
let checked = 0;
for (const name of fs.readdirSync(__dirname).filter((n) => n.endsWith('.js') && n !== path.basename(__filename)).sort()) {
  const source = fs.readFileSync(path.join(__dirname, name), 'utf8');
  for (const options of [[], ['--rdctmsa']]) {
    const page = path.join(work, 'page.html');
    fs.writeFileSync(page, '<script>\n' + source + '</script>\n');
    const run = spawnSync(vokra, [page, ...options], { encoding: 'utf8' });
    if (run.status !== 1) {
      console.log(`${name} ${options}: vokra exited ${run.status}: ${run.stdout}${run.stderr}`);
      failures++;
      continue;
    }
    const result = fs.readFileSync(page, 'utf8');
    const match = /^<script>([\s\S]*)<\/script>$/i.exec(result);
    if (!match) {
      console.log(`${name} ${options}: the page is no longer one script: ${result.slice(0, 200)}`);
      failures++;
      continue;
    }
    const before = tokens(source);
    let after;
    try {
      after = tokens(match[1]);
    } catch (e) {
      console.log(`${name} ${options}: the compacted script does not parse: ${e.message}`);
      failures++;
      continue;
    }
    let i = 0;
    while (i < before.length && i < after.length && before[i].text === after[i].text) i++;
    if (i < before.length || i < after.length) {
      const at = i < before.length ? before[i].start : source.length;
      console.log(`${name} ${options}: token ${i} differs near ${JSON.stringify(source.slice(Math.max(0, at - 40), at + 40))}:` +
                  ` ${JSON.stringify(before[i] && before[i].text)} became ${JSON.stringify(after[i] && after[i].text)}`);
      failures++;
      continue;
    }
    checked++;
  }
}
fs.rmSync(work, { recursive: true, force: true });
console.log(`${checked} script runs keep their tokens, ${failures} do not`);
process.exit(failures === 0 ? 0 : 1);
