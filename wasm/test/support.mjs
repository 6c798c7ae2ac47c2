// What the package's tests share: the native tool to compare with, the pages
// to compare on and the option sets to compare under. The tests run in a
// project that has the packed package installed; .ci/wasm.sh sets it up and
// names the rest in the environment:
//   VOKRA_SOURCE  the repository (fixture pages, the project's version)
//   VOKRA_NATIVE  the native vokra binary built from the same tree
//   VOKRA_CORPUS  a corpus written by bench/make_corpus.py (optional)
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export const source = process.env.VOKRA_SOURCE;
export const native = process.env.VOKRA_NATIVE;
export const corpus = process.env.VOKRA_CORPUS;
assert.ok(source && fs.existsSync(path.join(source, 'CMakeLists.txt')),
          'VOKRA_SOURCE must name the repository');

/** The letters of the eight options in the order of their bits below. */
const kBitLetters = 'rdctmasx';

/**
 * Every combination of the eight options, each as letters: a before s, so
 * that the combinations with both are reached (an a clears an s before it).
 */
export const everyOptionSet = Array.from({ length: 256 }, (_, bits) =>
  [...kBitLetters].filter((_, bit) => (bits >> bit) & 1).join(''));

/**
 * The option sets of the engine's table tests (tests/optimizer/), as the
 * command line spells them: those tests' "sa" sets both flags, which on the
 * command line is "as".
 */
export const tableOptionSets = ['', 'r', 'd', 'c', 't', 'm', 's', 'a', 'ct', 'rt', 'as', 'sa',
                                'rdctm', 'rdctms', 'rdctmas', 'rdctmsa',
                                'x', 'cx', 'rdctmsax'];

/** Letter strings with rules of their own: repeats, both cases, an a after an s. */
export const letterRuleSets = ['sa', 'rdctmsa', 'asa', 'ss', 'RDCTM', 'rRdDcCtTmM', 'tT'];

/** The engine's flags under their names, for letters the tool accepts. */
export function flagsOf(letters) {
  const flags = {
    replaceStrongEm: false, dropClosingPLi: false, smartComments: false,
    capitalizeTags: false, dropMetaContentType: false, squeezeAltSpaces: false,
    dropAlt: false, dropDefaultAttributes: false, dropVoidSlash: false, compactCss: false,
    dropOptionalTags: false, decodeCharRefs: false,
  };
  for (const letter of letters) {
    switch (letter) {
      case 'r': case 'R': flags.replaceStrongEm = true; break;
      case 'd': case 'D': flags.dropClosingPLi = true; break;
      case 'c': case 'C': flags.smartComments = true; break;
      case 't': case 'T': flags.capitalizeTags = true; break;
      case 'm': case 'M': flags.dropMetaContentType = true; break;
      case 's': flags.squeezeAltSpaces = true; break;
      case 'a': flags.dropAlt = true; flags.squeezeAltSpaces = false; break;
      case 'x': 
        flags.dropDefaultAttributes = flags.dropVoidSlash = flags.compactCss = true;
        flags.dropOptionalTags = flags.decodeCharRefs = true;
        break;
      default: throw new Error(`no option letter: ${letter}`);
    }
  }
  return flags;
}

/** The project's version, from CMakeLists.txt. */
export function projectVersion() {
  const text = fs.readFileSync(path.join(source, 'CMakeLists.txt'), 'utf8');
  return /project\(vokra VERSION ([0-9.]+)/.exec(text)[1];
}

function filesUnder(dir, accept) {
  const found = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) found.push(...filesUnder(full, accept));
    else if (entry.isFile() && accept(entry.name)) found.push(full);
  }
  return found.sort();
}

/**
 * The repository's sample pages: the example site, the fuzzer's seed pages,
 * and each test script inside a SCRIPT element. Each is { name, bytes }.
 */
export function fixturePages() {
  const pages = [];
  const add = (file, bytes) => pages.push({ name: path.relative(source, file), bytes });
  for (const file of filesUnder(path.join(source, 'examples'), (name) => /\.html?$/.test(name))) {
    add(file, fs.readFileSync(file));
  }
  for (const file of filesUnder(path.join(source, 'tests', 'fuzz', 'corpus'), () => true)) {
    add(file, fs.readFileSync(file));
  }
  for (const file of filesUnder(path.join(source, 'tests', 'scripts'), (name) => name.endsWith('.js'))) {
    const script = fs.readFileSync(file);
    add(file, Buffer.concat([Buffer.from('<html><body>\n<script>\n'), script,
                             Buffer.from('\n</script>\n<p>after</p>\n</body></html>\n')]));
  }
  assert.ok(pages.length >= 5, 'the repository should hold sample pages');
  return pages;
}

/** The generated corpus's pages, or none when VOKRA_CORPUS is not set. */
export function corpusPages() {
  if (!corpus) return [];
  return filesUnder(corpus, () => true).map((file) => (
    { name: path.relative(corpus, file), bytes: fs.readFileSync(file) }));
}

/**
 * What the native tool makes of each page under `letters`: the pages are
 * written into a fresh directory as .html files, and one run of the tool
 * optimizes the whole directory in place.
 */
export function runNative(pages, letters) {
  assert.ok(native && fs.existsSync(native), 'VOKRA_NATIVE must name the native vokra binary');
  // The tool flushes every page to disk; in memory that costs nothing.
  const scratch = fs.existsSync('/dev/shm') ? '/dev/shm' : os.tmpdir();
  const dir = fs.mkdtempSync(path.join(scratch, 'vokra-native-'));
  try {
    const files = pages.map((page, index) => {
      const file = path.join(dir, `p${String(index).padStart(5, '0')}.html`);
      fs.writeFileSync(file, page.bytes);
      return file;
    });
    const args = letters === '' ? [dir] : [dir, `--${letters}`];
    const run = spawnSync(native, args, { encoding: 'latin1', maxBuffer: 1 << 28 });
    assert.equal(run.status, 1, `vokra ${args.join(' ')} failed:\n${run.stdout}${run.stderr}`);
    return files.map((file) => fs.readFileSync(file));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

/** Asserts equal bytes, naming the first difference rather than printing pages. */
export function assertSameBytes(actual, expected, label) {
  assert.ok(actual instanceof Uint8Array, `${label}: the result is not a Uint8Array`);
  const a = Buffer.from(actual.buffer, actual.byteOffset, actual.byteLength);
  if (a.equals(expected)) return;
  let at = 0;
  while (at < a.length && at < expected.length && a[at] === expected[at]) ++at;
  const near = (bytes) => JSON.stringify(bytes.subarray(Math.max(0, at - 40), at + 40).toString('latin1'));
  assert.fail(`${label}: ${a.length} bytes, the native tool ${expected.length}; first ` +
              `difference at byte ${at}:\n  package ${near(a)}\n  native  ${near(expected)}`);
}
