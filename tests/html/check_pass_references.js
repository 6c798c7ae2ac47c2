// Checks that the pass, writing references as their characters, leaves the
// page as the parse5 HTML parser builds it: random pages made of
// references and the markup around them that decides them (tags, values of
// every kind, comments, line breaks, elements whose content is text, SVG,
// a META naming UTF-8) go through the pass with and without that, under a
// few option sets, and both outputs must give the same tree.
//
// Usage: node check_pass_references.js PASS_PROGRAM NODE_MODULES_DIR
// Exits 77 (skipped) when parse5 is not in NODE_MODULES_DIR.
'use strict';
const { loadParse5, seededRandom, runProgram } = require('./parse5_check');

const [program, modules] = process.argv.slice(2);
const parse5 = loadParse5(modules);

const random = seededRandom(24);
const pieces = ['&amp;', '&amp', '&lt;', '&gt;', '&quot;', '&#39;', '&#38;', '&#60;', '&#62;',
  '&#x26;', '&#32;', '&#9;', '&#10;', '&nbsp;', '&eacute;', '&copy', '&not', '&notin;', '&fjlig;',
  '&#x80;', '&#0;', '&', 'amp;', 'lt;', 'x', 'b', '1', '#', ';', '=', ' ', '\n', '\n  ', '<3', '<',
  '>', '"', "'", '<p>', '</p>', '<b>', '</b>', '<li>', '</li>', '<div>', '</div>', '<br>',
  '<a title="', '<a title=\'', '<a title=', '">', "'>", ' b=', '>x</a>', '<!-- c -->', '<title>',
  '</title>', '<pre>', '</pre>', '<textarea>', '</textarea>', '<style>', '</style>', '<svg>',
  '</svg>', '<script>', '</script>', '<noscript>', '</noscript>', '<img alt="'];
const head = ['', '<meta charset=utf-8>', '\ufeff'];
// Blanks left out: where a line that c or d empties stood, the pass joins
// the lines around it with nothing, and under x with a space (the table
// tests hold the blanks to account).
const tree = (html) => parse5.serialize(parse5.parse(html)).replace(/[\t\n\f\r ]+/g, '');
let checked = 0;
let failures = 0;
// Not c: a comment it removes can join what stands around it into a tag or
// a reference with or without x ("<<!-- c -->b", "&copy<!-- c -->;"). And
// no "= \"" pieces: where such a value holds a '>' and ends in no tag of the
// pass's own, the pass and a browser read tags apart, with or without x
// (the table has the plain case).
for (const letters of ['', 'd', 'rdtm', 's']) {
  const pages = [];
  for (let i = 0; i < 3000; i++) {
    let s = head[random(head.length)];
    for (let k = 1 + random(24); k > 0; k--) s += pieces[random(pieces.length)];
    pages.push(s);
  }
  const outputs = runProgram(program, [letters], { input: pages.join('\0') + '\0', encoding: 'utf8',
    maxBuffer: 1 << 26 }).split('\0');
  for (let i = 0; i < pages.length; i++) {
    checked++;
    const before = outputs[2 * i];
    const after = outputs[2 * i + 1];
    if (tree(before) === tree(after)) continue;
    if (++failures <= 10) {
      console.log(`'${letters}': ${JSON.stringify(pages[i])}\n  gave ${JSON.stringify(before)}\n  and ${JSON.stringify(after)}`);
    }
  }
}
console.log(`${checked} pages; ${failures} read differently`);
process.exit(failures === 0 && checked > 0 ? 0 : 1);
