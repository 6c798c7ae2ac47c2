// The package's interface: strings and bytes, the option letters and flags
// and their errors, the CommonJS and ES module entry points, and a heap that
// stays as it is over many calls.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { describe, test } from 'node:test';

import vokra, { heapSize, optimize, ready, version } from 'vokra';

import { assertSameBytes, corpusPages, fixturePages, projectVersion, runNative } from './support.mjs';

const require = createRequire(import.meta.url);

describe('strings', () => {
  const cases = [
    { name: 'accents, CJK and an emoji', text: '<p>\n  naïve   café — 日本語\t😀 </p>\n' },
    { name: 'non-ASCII in a value and an ALT', text: '<img alt="Ein Bild  über" title="café">' },
    { name: 'a byte order mark at the start', text: '\uFEFF<p>\n   x   y</p>' },
    { name: 'non-ASCII in a script', text: '<script>\n  var s = "ü" ;  // ß\n</script>' },
    { name: 'a NUL character', text: 'a\0  b<p \0>' },
    { name: 'empty', text: '' },
  ];
  for (const letters of ['', 'rdctmsa']) {
    test(`give what the native tool writes for their UTF-8 bytes, options "${letters}"`, () => {
      const expected = runNative(cases.map((c) => ({ name: c.name, bytes: Buffer.from(c.text) })),
                                 letters);
      cases.forEach((c, index) => {
        const result = optimize(c.text, letters);
        assert.equal(typeof result, 'string', c.name);
        assertSameBytes(Buffer.from(result), expected[index], c.name);
      });
    });
  }

  test('a string of many read blocks gives what its UTF-8 bytes give', () => {
    // Characters of two, three and four bytes, and a lone surrogate, at every
    // offset from the edges of the blocks the pass reads (64 KiB): the
    // string is encoded block by block as the pass reads it.
    const line = '<p>\n  é  日本  😀 \uD800 x&amp;y  </p>\n';
    for (let shift = 0; shift < 4; ++shift) {
      const text = 'a'.repeat(shift) + line.repeat(20000);
      for (const letters of ['', 'x']) {
        const expected = Buffer.from(optimize(Buffer.from(text), letters)).toString();
        assert.equal(optimize(text, letters), expected, `shift ${shift}, options "${letters}"`);
      }
    }
  });

  test('a lone surrogate is encoded as U+FFFD, as TextEncoder does', () => {
    assert.equal(optimize('a  \uD800  b'), 'a \uFFFD b');
  });
});

describe('bytes', () => {
  test('a Buffer gives a plain Uint8Array and is left unchanged', () => {
    const input = Buffer.from('<p>\n  a   b\n</p>');
    const result = optimize(input);
    assert.equal(Object.getPrototypeOf(result), Uint8Array.prototype);
    assert.equal(Buffer.from(result).toString(), '<p>a b</p>');
    assert.equal(input.toString(), '<p>\n  a   b\n</p>');
  });

  test('a view into a larger buffer is read from its own offset', () => {
    const whole = Buffer.from('<i>XX<b>  a  </b>  <i>YY');
    const part = whole.subarray(5, 17);
    assert.equal(part.toString(), '<b>  a  </b>');
    assert.deepEqual(optimize(part), optimize(new Uint8Array(part)));
    assert.equal(Buffer.from(optimize(part)).toString(), optimize('<b>  a  </b>'));
  });

  test('empty input gives an empty array', () => {
    const result = optimize(new Uint8Array(0), 'rdctmsa');
    assert.ok(result instanceof Uint8Array);
    assert.equal(result.length, 0);
  });

  test('results do not share memory with each other or with the module', () => {
    const first = optimize(Buffer.from('<p>one</p>'));
    const second = optimize(Buffer.from('<p>two</p>'));
    assert.equal(Buffer.from(first).toString(), '<p>one</p>');
    assert.notEqual(first.buffer, second.buffer);
  });

  test('other input is a TypeError', () => {
    for (const input of [undefined, null, 42, {}, ['<p>'], new ArrayBuffer(4), new Uint16Array(2),
                         new DataView(new ArrayBuffer(2))]) {
      assert.throws(() => optimize(input), TypeError, String(input));
    }
  });
});

describe('options', () => {
  // One page on which every option changes the result.
  const page = '<strong>x</strong> <em>y</em><ul><li>a</li></ul><p>b</p><!-- note -->' +
               '<meta http-equiv="Content-Type" content="text/html"><img alt="A cat" src=c.gif>';

  test('letters and flags name the same options', () => {
    const letters = 'rdctmsa';
    const names = ['replaceStrongEm', 'dropClosingPLi', 'smartComments', 'capitalizeTags',
                   'dropMetaContentType', 'squeezeAltSpaces', 'dropAlt'];
    // x sets these flags: each changes the page on its own, together they are x.
    const xPage = page + '<input disabled="disabled"><br /><p style="color: red;">z &amp; w</p>';
    const xNames = ['dropDefaultAttributes', 'dropVoidSlash', 'compactCss', 'dropOptionalTags',
                    'decodeCharRefs'];
    const xResults = new Set(xNames.map((name) => optimize(xPage, { [name]: true })));
    assert.equal(xResults.size, xNames.length, 'each flag of x should change the page its own way');
    assert.ok(!xResults.has(optimize(xPage, '')), 'each flag of x should change the page');
    assert.equal(optimize(xPage, 'x'), optimize(xPage, Object.fromEntries(xNames.map((n) => [n, true]))));
    const results = new Set();
    names.forEach((name, index) => {
      const byLetter = optimize(page, letters[index]);
      assert.equal(optimize(page, { [name]: true }), byLetter, name);
      results.add(byLetter);
    });
    assert.equal(results.size, names.length, 'each option should change the page its own way');
  });

  test('letter rules: s and a in lower case only, others in either case, a clears an s before it', () => {
    const equivalent = [
      ['RDCTM', 'rdctm'],
      ['rRtT', 'rt'],
      ['sa', 'a'],
      ['as', { dropAlt: true, squeezeAltSpaces: true }],
      ['sas', 'as'],
      ['xx', 'x'],
      ['', undefined],
      ['', null],
      ['', {}],
      ['', { dropAlt: false, capitalizeTags: undefined }],
    ];
    for (const [letters, other] of equivalent) {
      assert.equal(optimize(page, letters), optimize(page, other), `${letters} ~ ${JSON.stringify(other)}`);
    }
  });

  test('a bad letter is a TypeError that names it', () => {
    for (const [letters, bad] of [['S', 'S'], ['A', 'A'], ['rdz', 'z'], ['X', 'X'], ['-', '-'], ['--rdct', '-'],
                                  ['r d', ' '], ['é', 'é'], ['t😀', '😀'], ['rdctmsaxS', 'S']]) {
      assert.throws(() => optimize(page, letters), (error) => {
        assert.ok(error instanceof TypeError, letters);
        assert.ok(error.message.includes(JSON.stringify(bad)), `${letters}: ${error.message}`);
        return true;
      });
    }
  });

  test('an unknown flag, a flag that is not a boolean and options of another type are TypeErrors', () => {
    const cases = [
      [{ capitalizeTag: true }, 'capitalizeTag'],
      [{ dropalt: true }, 'dropalt'],
      [{ dropAlt: 1 }, 'dropAlt'],
      [{ smartComments: 'yes' }, 'smartComments'],
      [42, 'number'],
      [['r'], 'array'],
      [true, 'boolean'],
    ];
    for (const [options, named] of cases) {
      assert.throws(() => optimize(page, options), (error) => {
        assert.ok(error instanceof TypeError, named);
        assert.ok(error.message.includes(named), error.message);
        return true;
      });
    }
  });
});

describe('entry points', () => {
  test('CommonJS and ES module imports share one instance', () => {
    const common = require('vokra');
    assert.equal(common.optimize, optimize);
    assert.equal(vokra.optimize, optimize);
    assert.equal(common.default, common);
  });

  test('version is the project version, as in package.json', () => {
    const manifest = JSON.parse(fs.readFileSync(require.resolve('vokra/package.json'), 'utf8'));
    assert.equal(version, projectVersion());
    assert.equal(manifest.version, projectVersion());
  });

  test('ready resolves, and Node.js may optimize before awaiting it', async () => {
    await ready;
    for (const code of [
      "process.stdout.write(require('vokra').optimize('a  b'))",
      "import('vokra').then((m) => process.stdout.write(m.optimize('a  b')))",
    ]) {
      const run = spawnSync(process.execPath, ['-e', code], { encoding: 'utf8' });
      assert.equal(run.status, 0, run.stderr);
      assert.equal(run.stdout, 'a b');
    }
  });

  test('loading leaves the process alone: no handlers, no output', () => {
    const code = "require('vokra'); const events = ['uncaughtException', 'unhandledRejection', 'exit'];" +
                 "process.stdout.write(events.map((e) => process.listenerCount(e)).join(' '))";
    const run = spawnSync(process.execPath, ['-e', code], { encoding: 'utf8' });
    assert.equal(run.status, 0, run.stderr);
    assert.equal(run.stdout, '0 0 0');
    assert.equal(run.stderr, '');
  });

  test('the declarations name what the package exports', () => {
    const root = path.dirname(require.resolve('vokra/package.json'));
    const declarations = fs.readFileSync(path.join(root, 'index.d.ts'), 'utf8');
    for (const name of Object.keys(require('vokra')).filter((key) => key !== 'default')) {
      assert.match(declarations, new RegExp(`export declare (const|function) ${name}\\b`), name);
    }
  });
});

test('the heap does not grow over many calls', () => {
  const samples = fixturePages().map((page) => page.bytes);
  const pages = [...samples, ...corpusPages().map((page) => page.bytes),
                 Buffer.alloc(5 << 20, '<p>  x  </p>\n')];
  const round = () => {
    for (const bytes of pages) {
      optimize(bytes, 'rdctmsa');
      optimize(bytes.toString('latin1'));
    }
  };
  round();
  const after = heapSize();
  assert.ok(after > 0);
  // Large pages again, then many small ones: a buffer kept or lost per call
  // would add up to more than the heap has spare.
  for (let i = 0; i < 3; ++i) round();
  for (let i = 0; i < 5000; ++i) optimize(samples[i % samples.length], i % 2 ? 'c' : '');
  assert.equal(heapSize(), after);
});

test("the README's example prints what the README says", () => {
  const root = path.dirname(require.resolve('vokra/package.json'));
  const readme = fs.readFileSync(path.join(root, 'README.md'), 'utf8');
  const [, example, printed] = /```js\n([\s\S]*?)```\s*prints\s*```text\n([\s\S]*?)```/.exec(readme);
  const run = spawnSync(process.execPath, ['-e', example], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  assert.equal(run.stdout, printed);
});
