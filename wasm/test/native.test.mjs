// The package writes exactly the bytes of the native tool built from the same
// tree: on the sample pages under every combination of options and the
// letter strings with rules of their own, on the generated corpus, and on
// pages at the edges (empty, NUL bytes, several megabytes).
import { test } from 'node:test';

import { optimize } from 'vokra';

import {
  assertSameBytes, corpusPages, everyOptionSet, fixturePages, flagsOf, letterRuleSets,
  runNative, tableOptionSets,
} from './support.mjs';

/**
 * Compares every page under every letter string; `withFlags` also passes
 * each set as the object of named flags.
 */
function compareWithNative(pages, optionSets, withFlags) {
  for (const letters of optionSets) {
    const expected = runNative(pages, letters);
    const flags = flagsOf(letters);
    pages.forEach((page, index) => {
      const label = `${page.name} --${letters}`;
      assertSameBytes(optimize(page.bytes, letters), expected[index], label);
      if (withFlags) assertSameBytes(optimize(page.bytes, flags), expected[index], `${label} as flags`);
    });
  }
}

test('sample pages, every option set', () => {
  compareWithNative(fixturePages(), [...everyOptionSet, ...letterRuleSets], true);
});

test('generated corpus, the option sets of the table tests', (t) => {
  const pages = corpusPages();
  if (pages.length === 0) {
    t.skip('VOKRA_CORPUS names no corpus');
    return;
  }
  compareWithNative(pages, tableOptionSets, false);
});

test('t on tag and attribute names of every length up to three vectors', () => {
  // The package upper-cases sixteen bytes at a time: names that end on and
  // just past each sixteen-byte step, with the bytes beside 'a' and 'z'
  // ('`' and '{'), upper-case letters, digits and bytes from 0x80 on (which
  // a signed compare would take for letters), in names and at the tag's end.
  const alphabet = Buffer.from('az`{AZ@[09\xe1\xfa\x80\xff-_.', 'latin1');
  const nameOf = (length, shift) =>
    Buffer.from(Array.from({ length }, (_, i) => alphabet[(i + shift) % alphabet.length]));
  const parts = [];
  for (let length = 1; length <= 48; ++length) {
    const name = nameOf(length, length);
    parts.push(Buffer.from('<'), name, Buffer.from(' '), nameOf(length, length + 3),
               Buffer.from('=v>x</'), name, Buffer.from('>\n'));
  }
  const page = Buffer.concat(parts);
  // The same tags once more after a run of text, so that they also stand at
  // every distance from the end of the engine's read block.
  const pages = [
    { name: 'names of 1 to 48 bytes', bytes: page },
    { name: 'the names near a read block\'s end',
      bytes: Buffer.concat([Buffer.alloc((64 << 10) - 700, 'w'), page, page]) },
  ];
  compareWithNative(pages, ['t', 'rdctmsa', 'tx'], false);
});

test('pages at the edges', () => {
  const samples = fixturePages();
  // Several megabytes of the sample pages one after the other, so that long
  // runs cross the engine's read and flush boundaries many times.
  const parts = [];
  let size = 0;
  while (size < 6 << 20) {
    for (const page of samples) {
      parts.push(page.bytes);
      size += page.bytes.length;
    }
  }
  const pages = [
    { name: 'empty', bytes: Buffer.alloc(0) },
    { name: 'one NUL byte', bytes: Buffer.from([0]) },
    { name: 'NUL bytes in text, a tag, a value, a script and a comment',
      bytes: Buffer.from('<p>a\0 b</p><b\0>x</b><a href="x\0y">z</a>' +
                         '<script>var s = "\0" ;\0</script><!-- \0 --> \0\n') },
    { name: 'bytes that are not UTF-8',
      bytes: Buffer.from('<p title="caf\xe9">na\xefve   \xff\xfe</p>\n<img alt="\x80 \x81">', 'latin1') },
    { name: 'unclosed tag at the end', bytes: Buffer.from('<p>text <a href="x') },
    { name: 'six megabytes of sample pages', bytes: Buffer.concat(parts) },
  ];
  compareWithNative(pages, ['', 'c', 'rdctmas', 'rdctmsa'], true);
});
