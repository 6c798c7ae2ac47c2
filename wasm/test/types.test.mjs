// The declarations in index.d.ts, checked by the TypeScript compiler on a
// program that uses the package as ES module and as CommonJS.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';

const require = createRequire(import.meta.url);

test('the declarations type-check a program that uses the package', (t) => {
  let compiler;
  try {
    compiler = require.resolve('typescript/bin/tsc');
  } catch {
    // CI installs typescript; elsewhere this test needs it installed by hand.
    assert.ok(!process.env.CI, 'typescript is missing');
    t.skip('typescript is missing');
    return;
  }
  const files = ['consumer.mts', 'consumer.cts'].map((name) => fileURLToPath(new URL(name, import.meta.url)));
  const run = spawnSync(process.execPath, [
    compiler, '--noEmit', '--strict', '--module', 'nodenext', '--moduleResolution', 'nodenext',
    '--target', 'es2022', '--types', 'node', ...files,
  ], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stdout + run.stderr);
});
