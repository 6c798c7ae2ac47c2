// Checks that every tag the omission tables let go leaves the document the
// same: for each case the table program lists (an element, the element it
// stands in, what comes next), a small page is parsed by the parse5 HTML
// parser with the tag and without it, and both trees must be the same,
// comments and the content after the next token included.
//
// Usage: node check_omissions.js TABLE_PROGRAM NODE_MODULES_DIR
// Exits 77 (skipped) when parse5 is not in NODE_MODULES_DIR.
'use strict';
const { loadParse5, runProgram } = require('./parse5_check');

const [program, modules] = process.argv.slice(2);
const parse5 = loadParse5(modules);

const cases = runProgram(program, [], { encoding: 'latin1', maxBuffer: 1 << 28 }).trim().split('\n');

const rawText = new Set(['script', 'style', 'textarea', 'title', 'xmp', 'iframe', 'noframes',
  'noscript', 'template', 'noembed']);
const voids = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta',
  'source', 'track', 'wbr', 'basefont', 'bgsound']);
// Parents that need others around them to stand where they belong.
const around = { td: '<table><tr>', th: '<table><tr>', tr: '<table><tbody>', tbody: '<table>',
  thead: '<table>', tfoot: '<table>', caption: '<table>', colgroup: '<table>', li: '<ul>',
  dd: '<dl>', dt: '<dl>', option: '<select>', optgroup: '<select>', rt: '<ruby>', rp: '<ruby>',
  rtc: '<ruby>' };
// Parents whose content is not parsed as elements, or that the page's
// frame decides: no page puts an element in them that way.
const noParent = new Set([...rawText, ...voids, 'plaintext', 'svg', 'math', 'frameset', 'html',
  'head', 'colgroup']);

const dom = (html) => parse5.serialize(parse5.parse(html));

/// The markup of the next token, or null for the end of the input.
function nextToken(kind, name) {
  const element = name === '-' ? 'span' : name;
  switch (kind) {
    case 0: return element === 'plaintext' ? '<plaintext>y'
      : `<${element}>y` + (rawText.has(element) ? `</${element}>` : '');
    case 1: return `</${element}>`;
    case 2: return 'z';
    case 3: return ' ';
    case 4: return '<!--c-->';
    default: return null;
  }
}

/// The page with the tag and without it, or null for a case no page has.
function pages(line) {
  const [type, element, other, kind, next] = line.split(' ');
  const token = nextToken(+kind, next);
  // After the next token, content whose place shows where the parser is.
  const rest = token === null ? '' : token + '<i>t</i><!--after-->';
  const doctype = '<!DOCTYPE html>';
  if (type === 'E') {
    const tag = `</${element}>`;
    const frame = {
      html: `${doctype}<html><head></head><body>b</body>`,
      body: `${doctype}<html><head></head><body>b`,
      head: `${doctype}<html><head><title>t</title>`,
      colgroup: `${doctype}<table><colgroup><col>`,
    }[element];
    if (frame !== undefined) return [frame + tag + rest, frame + rest];
    if (other === '-' || noParent.has(other)) return null;
    const before = `${doctype}<body>${around[other] || ''}${other === 'body' ? '' : `<${other}>`}<${element}>x`;
    return [before + tag + rest, before + rest];
  }
  const tag = `<${element}>`;
  if (element === 'html') return [doctype + tag + rest, doctype + rest];
  if (element === 'head') return [`${doctype}<html>${tag}${rest}`, `${doctype}<html>${rest}`];
  if (element === 'body') {
    return [`${doctype}<html><head></head>${tag}${rest}`, `${doctype}<html><head></head>${rest}`];
  }
  const open = { '-': '', colgroup: '<colgroup><col>', thead: '<thead><tr><td>h',
    tbody: '<tbody><tr><td>a', tfoot: '<tfoot><tr><td>f' }[other];
  if (open === undefined) return null;
  const before = `${doctype}<table>${open}`;
  return [before + tag + rest, before + rest];
}

let checked = 0;
let failures = 0;
for (const line of cases) {
  const both = pages(line);
  if (both === null) continue;
  checked++;
  if (dom(both[0]) === dom(both[1])) continue;
  if (++failures <= 10) {
    console.log(`${line}: the document changes`);
    console.log(`  with the tag:    ${both[0]}`);
    console.log(`  without the tag: ${both[1]}`);
  }
}
console.log(`${cases.length} cases, ${checked} parsed both ways; ${failures} change the document`);
process.exit(failures === 0 && checked > 0 ? 0 : 1);
