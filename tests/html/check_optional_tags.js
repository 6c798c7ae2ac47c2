// Checks that leaving out optional tags leaves the document the same: for
// every page the program writes (the table tests' inputs and the pages of
// the directories given), the pass's output with optional tags kept and
// without them are parsed by the parse5 HTML parser, and both trees must be
// the same, comments and blanks included. Prints the bytes the tags took.
//
// Usage: node check_optional_tags.js PAGES_PROGRAM NODE_MODULES_DIR [DIRECTORY...]
// Exits 77 (skipped) when parse5 is not in NODE_MODULES_DIR.
'use strict';
const { loadParse5, runProgram } = require('./parse5_check');

const [program, modules, ...directories] = process.argv.slice(2);
const parse5 = loadParse5(modules);

const fields = runProgram(program, directories, { encoding: 'latin1', maxBuffer: 1 << 30 }).split('\0');
fields.pop();

const dom = (html) => parse5.serialize(parse5.parse(html));

/// The tree without text nodes that are only blanks, serialized.
function withoutBlankText(html) {
  const strip = (node) => {
    if (node.content) strip(node.content);
    if (!node.childNodes) return;
    node.childNodes = node.childNodes.filter((child) => child.nodeName !== '#text' || /\S/.test(child.value));
    node.childNodes.forEach(strip);
  };
  const document = parse5.parse(html);
  strip(document);
  return parse5.serialize(document);
}

let pages = 0;
let failures = 0;
let blankOnly = 0;
const input = {};
const saved = {};
/// The closing P and LI tags of a page.
const closingPLi = (html) => (html.match(/<\/(p|li)[\s/>]/gi) || []).length;

/// The tree with the blanks at the edges of its texts trimmed, texts of
/// blanks only left out: d's rules move blanks into the P or LI before.
function withTrimmedText(html) {
  const trim = (node) => {
    if (node.content) trim(node.content);
    if (!node.childNodes) return;
    for (const child of node.childNodes) {
      if (child.nodeName === '#text') child.value = child.value.trim();
    }
    node.childNodes = node.childNodes.filter((child) => child.nodeName !== '#text' || child.value !== '');
    node.childNodes.forEach(trim);
  };
  const document = parse5.parse(html);
  trim(document);
  return parse5.serialize(document);
}

for (let i = 0; i + 4 < fields.length; i += 5) {
  const [name, kept, dropped, all, length] = fields.slice(i, i + 5);
  pages++;
  const set = name.slice(name.lastIndexOf('('));
  input[set] = (input[set] || 0) + Number(length);
  saved[set] = (saved[set] || 0) + kept.length - dropped.length;
  // Beside the page with every closing tag the tree may differ only in
  // blanks; beside the page with d's rules, where x kept none of the
  // closing P and LI tags that d's rules drop, not at all.
  const treeKept = withTrimmedText(all) === withTrimmedText(dropped);
  if (!treeKept) {
    if (++failures <= 10) {
      console.log(`${name}: the elements change`);
      console.log(`  with every tag:   ${JSON.stringify(all.slice(0, 400))}`);
      console.log(`  without the tags: ${JSON.stringify(dropped.slice(0, 400))}`);
    }
    continue;
  }
  if (closingPLi(dropped) > closingPLi(kept) || dom(kept) === dom(dropped)) continue;
  const blanks = withoutBlankText(kept) === withoutBlankText(dropped);
  if (blanks) blankOnly++;
  if (++failures <= 10) {
    console.log(`${name}: the document changes${blanks ? ' (in blank text only)' : ''}`);
    console.log(`  with the tags:    ${JSON.stringify(kept.slice(0, 400))}`);
    console.log(`  without the tags: ${JSON.stringify(dropped.slice(0, 400))}`);
  }
}
for (const set of Object.keys(input)) {
  console.log(`options ${set}: optional tags took ${saved[set]} bytes, ` +
              `${(100 * saved[set] / input[set]).toFixed(2)}% of the input`);
}
console.log(`${pages} outputs parsed both ways; ${failures} change the document ` +
            `(${blankOnly} of them in blank text only)`);
process.exit(failures === 0 && pages > 0 ? 0 : 1);
