// The browser build in a real browser: headless Chromium, driven by
// playwright-core, loads the package from a server on localhost and
// optimizes pages with it, which must give what Node.js gives.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import { test } from 'node:test';

import { optimize } from 'vokra';

const require = createRequire(import.meta.url);

/** Chromium on PATH, or null. */
function findChromium() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // not this one
    }
  }
  return null;
}

/** Serves the installed package under /vokra/ and an empty page at /. */
function serve(packageRoot) {
  const types = { '.mjs': 'text/javascript', '.js': 'text/javascript', '.json': 'application/json' };
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    if (url.pathname === '/') {
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      response.end('<!DOCTYPE html><title>vokra</title>');
      return;
    }
    const file = path.join(packageRoot, path.normalize(url.pathname.replace(/^\/vokra\//, '/')));
    if (!url.pathname.startsWith('/vokra/') || !file.startsWith(packageRoot) ||
        !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'content-type': types[path.extname(file)] ?? 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

test('the package loads and optimizes in headless Chromium', async (t) => {
  let playwright = null;
  try {
    playwright = require('playwright-core');
  } catch {
    // reported below
  }
  const chromium = findChromium();
  if (playwright === null || chromium === null) {
    const missing = playwright === null ? 'playwright-core' : 'chromium';
    // CI installs both; elsewhere this test needs them installed by hand.
    assert.ok(!process.env.CI, `${missing} is missing`);
    t.skip(`${missing} is missing`);
    return;
  }

  const packageRoot = path.dirname(require.resolve('vokra/package.json'));
  const server = await serve(packageRoot);
  const browser = await playwright.chromium.launch({ executablePath: chromium, headless: true });
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    await page.goto(`http://127.0.0.1:${server.address().port}/`);

    const text = '<p class="x">\n   Grüße,   <strong>Welt</strong> 😀\n</p>\n<!-- note -->';
    const bytes = [...Buffer.from('<img alt="A  cat" src="cat.gif">\n<p>\xe9t\xe9</p>', 'latin1')];
    const result = await page.evaluate(async ({ text, bytes }) => {
      const vokra = await import('/vokra/dist/browser.mjs');
      await vokra.ready;
      let badLetter = null;
      try {
        vokra.optimize(text, 'rS');
      } catch (error) {
        badLetter = `${error.name}: ${error.message}`;
      }
      const fromBytes = vokra.optimize(new Uint8Array(bytes), 's');
      return {
        version: vokra.version,
        text: vokra.optimize(text, 'rct'),
        bytes: [...fromBytes],
        isBytes: fromBytes instanceof Uint8Array,
        badLetter,
      };
    }, { text, bytes });

    assert.deepEqual(errors, []);
    assert.equal(result.version, require('vokra').version);
    assert.equal(result.text, optimize(text, 'rct'));
    assert.ok(result.isBytes);
    assert.deepEqual(result.bytes, [...optimize(new Uint8Array(bytes), 's')]);
    assert.match(result.badLetter, /^TypeError: .*"S"/);
  } finally {
    await browser.close();
    server.close();
  }
});
