// Checks that x keeps the style sheets of STYLE elements the same: each page
// here (the .html files, and each .css sheet put into a page) and each page
// named on the command line goes through vokra with x and with cx, and the
// parse5 parser must find the same STYLE elements in the page before and
// after. The CSS of each must give the same css-tree tree, written out the
// same way; a STYLE that is no CSS to a browser (in SVG or MathML, in
// NOSCRIPT, or of another type) must hold the text it holds without x. A
// second pass must change nothing.
//
// Usage: node check_style_elements.js VOKRA_BINARY NODE_MODULES_DIR [PAGE...]
// Exits 77 (skipped) when css-tree or parse5 is not in NODE_MODULES_DIR.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');

const [vokra, modules, ...extra] = process.argv.slice(2);
let csstree;
let parse5;
try {
  csstree = require(path.join(path.resolve(modules), 'css-tree'));
  parse5 = require(path.join(path.resolve(modules), 'parse5'));
} catch (e) {
  console.log(`css-tree or parse5 is not in ${modules}: skipped (npm install --prefix <dir> css-tree@3 parse5@7)`);
  process.exit(77);
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vokra-style-'));
const page = path.join(work, 'page.html');

/// The page optimized by vokra with `options`.
function optimized(source, options) {
  fs.writeFileSync(page, source, 'latin1');
  const run = spawnSync(vokra, [page, ...options], { encoding: 'latin1' });
  if (run.status !== 1) throw new Error(`vokra exited ${run.status}: ${run.stdout}${run.stderr}`);
  return fs.readFileSync(page, 'latin1');
}

/// The STYLE elements of a page, in document order: their text, and
/// whether a browser reads that text as CSS.
function styleElements(html) {
  const found = [];
  const walk = (node, hidden) => {
    if (node.nodeName === 'style') {
      const text = node.childNodes.filter((c) => c.nodeName === '#text').map((c) => c.value).join('');
      const type = (node.attrs.find((a) => a.name === 'type') || { value: '' }).value;
      const css = node.namespaceURI === 'http://www.w3.org/1999/xhtml' && !hidden &&
        (type === '' || type.toLowerCase() === 'text/css');
      found.push({ text, css });
    }
    const inside = hidden || node.nodeName === 'noscript';
    for (const child of node.childNodes || []) walk(child, inside);
    if (node.content) walk(node.content, inside);  // a template's
  };
  walk(parse5.parse(html), false);
  return found;
}

function tree(css) {
  return csstree.generate(csstree.parse(css, { parseValue: true, parseCustomProperty: false }));
}

const pages = fs.readdirSync(__dirname).filter((n) => n.endsWith('.html') || n.endsWith('.css')).sort()
  .map((n) => path.join(__dirname, n)).concat(extra);
let failures = 0;
let sheets = 0;
let bytesIn = 0;
let bytesOut = 0;
for (const file of pages) {
  let source = fs.readFileSync(file, 'latin1');
  if (file.endsWith('.css')) source = `<!DOCTYPE html><title>t</title><style>\n${source}\n</style><p>x\n`;
  const plain = styleElements(optimized(source, []));
  const before = styleElements(source);
  for (const options of [['--x'], ['--cx']]) {
    const once = optimized(source, options);
    const after = styleElements(once);
    const fail = (what) => {
      console.log(`${file} ${options}: ${what}`);
      failures++;
    };
    if (optimized(once, options) !== once) fail('a second pass changes the page');
    if (after.length !== before.length) {
      fail(`${before.length} STYLE elements became ${after.length}`);
      continue;
    }
    for (let i = 0; i < before.length; i++) {
      if (!before[i].css) {
        if (after[i].text !== plain[i].text) {
          fail(`STYLE ${i}, no CSS, holds ${JSON.stringify(after[i].text.slice(0, 80))}` +
               ` in place of ${JSON.stringify(plain[i].text.slice(0, 80))}`);
        }
        continue;
      }
      const a = tree(before[i].text);
      const b = tree(after[i].text);
      if (options[0] === '--x') {
        sheets++;
        bytesIn += before[i].text.length;
        bytesOut += after[i].text.length;
      }
      if (a !== b) {
        let at = 0;
        while (at < a.length && a[at] === b[at]) at++;
        fail(`STYLE ${i} reads differently: ${JSON.stringify(a.slice(Math.max(0, at - 50), at + 50))}` +
             ` became ${JSON.stringify(b.slice(Math.max(0, at - 50), at + 50))}`);
      }
    }
  }
}
fs.rmSync(work, { recursive: true, force: true });
console.log(`${pages.length} pages, ${sheets} style sheets, ${bytesIn} bytes to ${bytesOut}; ${failures} failures`);
process.exit(failures === 0 ? 0 : 1);
