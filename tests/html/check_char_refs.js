// Checks that the references the pass may write as characters leave the
// page the same: random texts and attribute values made of the pieces where
// the rules matter (references to '&', '<', quotes and blanks, names with
// and without ';', numbers, letters after them) are rewritten by the
// rewrite program, and the parse5 HTML parser must build the same tree from
// the page before and after. Pieces that leave their text or value in the
// page as it was (a '<' that opens a tag, a quote that ends the value) are
// left out, as the pass never takes them for text or a value.
//
// Usage: node check_char_refs.js REWRITE_PROGRAM NODE_MODULES_DIR
// Exits 77 (skipped) when parse5 is not in NODE_MODULES_DIR.
'use strict';
const { loadParse5, seededRandom, runProgram } = require('./parse5_check');

const [program, modules] = process.argv.slice(2);
const parse5 = loadParse5(modules);

// The same samples each run.
const random = seededRandom(5);
const pieces = ['&', '&amp;', '&amp', '&lt;', '&lt', '&gt;', '&#38;', '&#60;', '&#x26;', '&#35;',
  '&#59;', '&#61;', '&#34;', '&#39;', '&#96;', '&#116;', '&#49;', '&#x41;', '&#12', '&#x3', '&quot;',
  '&eacute;', '&not', '&notin;', '&nbsp;', '&#32;', '&#47;', '&#33;', '&fjlig;', '&#60', '&#x3C;',
  '&#62;', '&AMP;', '&#120;', '&#0;', '&#x80;', '&#xFEFF;', '&#13;', '&#10;', '&#9;', '&copy',
  '&copy;', '&#63;', 'amp', 'lt', 'not', 'in', 'copy', 'x', 'b', '3', '#', ';', '=', ' ', '<',
  '<3', '"', "'", '`', '>', '-', '/', '!', '?'];
const page = {
  text: (s) => `<!DOCTYPE html><body><div>${s}</div>`,
  double: (s) => `<!DOCTYPE html><body><div title="${s}">x</div>`,
  single: (s) => `<!DOCTYPE html><body><div title='${s}'>x</div>`,
  unquoted: (s) => `<!DOCTYPE html><body><div title=${s}>x</div>`,
};

/// True when `s` stays the div's text, or its one value, in the page.
function staysInPlace(place, s) {
  const body = parse5.parse(page[place](s)).childNodes[1].childNodes[1];
  if (body.childNodes.length !== 1 || body.childNodes[0].tagName !== 'div') return false;
  const div = body.childNodes[0];
  if (place === 'text') return div.childNodes.every((node) => node.nodeName === '#text');
  return div.attrs.length === 1 && div.childNodes.length === 1 && div.childNodes[0].value === 'x';
}

const tree = (html) => parse5.serialize(parse5.parse(html));
let checked = 0;
let failures = 0;
for (const place of Object.keys(page)) {
  const samples = [];
  for (let i = 0; i < 20000; i++) {
    let s = '';
    for (let k = 1 + random(8); k > 0; k--) s += pieces[random(pieces.length)];
    if (staysInPlace(place, s)) samples.push(s);
  }
  const rewritten = runProgram(program, [place], { input: samples.join('\0') + '\0', encoding: 'utf8' })
    .split('\0');
  for (let i = 0; i < samples.length; i++) {
    checked++;
    if (tree(page[place](samples[i])) === tree(page[place](rewritten[i]))) continue;
    if (++failures <= 10) {
      console.log(`${place}: ${JSON.stringify(samples[i])} became ${JSON.stringify(rewritten[i])}`);
    }
  }
}
console.log(`${checked} texts and values; ${failures} read differently`);
process.exit(failures === 0 && checked > 0 ? 0 : 1);
