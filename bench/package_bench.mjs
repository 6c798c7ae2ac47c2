// Throughput of the npm package on a corpus, beside the native engine and,
// where they are installed, html-minifier-terser and minify-html's Node.js
// binding, all in one run on the same pages. bench/package_bench.sh sets up
// the project this runs in and names the native benchmark to run.
//
// Usage: node package_bench.mjs CORPUS_DIR [NATIVE_JSON] [SECONDS]
//   NATIVE_JSON  vokra_bench's --benchmark_format=json output on the corpus
//   SECONDS      the least time to spend on each contender (default 10)
// With VOKRA_PACKAGE_BEFORE naming another build of the package (the folder
// of its package.json, say an older commit's, unpacked), the two are also
// run side by side, a pass of one then a pass of the other, bytes without
// options, and the line after the table gives the ratio of their best passes.
// With VOKRA_NATIVE_BENCH naming the vokra_bench binary instead, it is run
// on the corpus before the other contenders and again after them, and each
// native figure is the better of the two: a load that eases or grows during
// the run does not flatter the package.
//
// Each figure is the corpus's bytes over the time of one pass over all its
// pages, the best pass of those run in the time given; each contender is
// also given one pass first, not counted, to compile and warm up.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

const require = createRequire(path.join(process.cwd(), 'package.json'));
const [corpusDir, nativeJson, secondsArg] = process.argv.slice(2);
if (!corpusDir) {
  console.error('Usage: node package_bench.mjs CORPUS_DIR [NATIVE_JSON] [SECONDS]');
  process.exit(2);
}
const seconds = Number(secondsArg ?? 10);

function filesUnder(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    return entry.isDirectory() ? filesUnder(full) : entry.isFile() ? [full] : [];
  }).sort();
}

const pages = filesUnder(corpusDir).map((file) => fs.readFileSync(file));
const texts = pages.map((page) => page.toString('utf8'));
const total = pages.reduce((sum, page) => sum + page.length, 0);
const mb = total / (1 << 20);

/** The best pass of `run` over the corpus, and the bytes it wrote. */
async function measure(run) {
  let written = 0;
  for (let i = 0; i < pages.length; ++i) written += await run(i);
  let best = Infinity;
  const until = performance.now() + seconds * 1000;
  do {
    const start = performance.now();
    for (let i = 0; i < pages.length; ++i) await run(i);
    best = Math.min(best, (performance.now() - start) / 1000);
  } while (performance.now() < until);
  return { rate: mb / best, ratio: written / total };
}

/** vokra_bench's JSON report on the corpus, from a run of the binary now. */
function runNativeBench(binary) {
  const run = spawnSync(binary, ['--benchmark_filter=^BM_(NoOptions|AllOptions)/',
                                 '--benchmark_min_time=1', '--benchmark_format=json'],
                        { env: { ...process.env, VOKRA_CORPUS: corpusDir }, encoding: 'utf8',
                          maxBuffer: 1 << 26, stdio: ['ignore', 'pipe', 'inherit'] });
  if (run.status !== 0) {
    console.error(`${binary} failed`);
    process.exit(1);
  }
  return JSON.parse(run.stdout);
}

const nativeBench = process.env.VOKRA_NATIVE_BENCH;
const nativeReports = [];
if (nativeBench) {
  nativeReports.push(runNativeBench(nativeBench));
} else if (nativeJson) {
  nativeReports.push(JSON.parse(fs.readFileSync(nativeJson, 'utf8')));
}

/** The native engine's whole-corpus rate from vokra_bench's size classes. */
function nativeRate(name) {
  // Each size class at the better of its rates in the reports.
  const benchmarks = nativeReports.flatMap((report) => report.benchmarks)
    .sort((a, b) => b.bytes_per_second - a.bytes_per_second);
  // vokra_bench puts each page in the class of the largest power of four
  // from 1 KiB up that is not above its size; a pass over the corpus takes
  // the sum of each class's bytes over its rate.
  const classBytes = new Map();
  for (const page of pages) {
    let size = 1024;
    while (size * 4 <= page.length) size *= 4;
    classBytes.set(size, (classBytes.get(size) ?? 0) + page.length);
  }
  let time = 0;
  for (const [size, bytes] of classBytes) {
    // The name may carry a suffix such as /manual_time after the size.
    const row = benchmarks.find((b) => b.run_type !== 'aggregate' &&
      (b.name === `${name}/${size}` || b.name.startsWith(`${name}/${size}/`)));
    if (!row) return null;
    time += bytes / row.bytes_per_second;
  }
  return { rate: mb / time, ratio: null };
}

function optional(name) {
  try {
    return require(name);
  } catch {
    console.log(`(${name} is not installed: left out)`);
    return null;
  }
}

const rows = [];
const missingNative = () => {
  console.error(`${nativeBench ?? nativeJson}: no native figure for every page size of the corpus`);
  process.exit(1);
};
const vokra = require('vokra');
const nativeRows = rows.length;
rows.push(['vokra package, bytes, no options',
           await measure((i) => vokra.optimize(pages[i]).length)]);
rows.push(['vokra package, bytes, rdctmsa',
           await measure((i) => vokra.optimize(pages[i], 'rdctmsa').length)]);
rows.push(['vokra package, strings, no options',
           await measure((i) => Buffer.byteLength(vokra.optimize(texts[i])))]);

const minifyHtml = optional('@minify-html/node');
if (minifyHtml) {
  rows.push(['@minify-html/node, default settings',
             await measure((i) => minifyHtml.minify(pages[i], {}).length)]);
}
const terser = optional('html-minifier-terser');
if (terser) {
  // Whitespace, comments and attribute quotes, as the engine's own work;
  // scripts and style sheets are left alone.
  const settings = { collapseWhitespace: true, removeComments: true, removeAttributeQuotes: true };
  // It refuses some real pages ("Parse Error"): those count as passed
  // through unchanged, and the run says how many there were.
  const refused = new Set();
  const minified = async (i) => {
    try {
      return Buffer.byteLength(await terser.minify(texts[i], settings));
    } catch {
      refused.add(i);
      return pages[i].length;
    }
  };
  rows.push(['html-minifier-terser, whitespace, comments, quotes', await measure(minified)]);
  if (refused.size > 0) console.log(`(html-minifier-terser refused ${refused.size} pages)`);
}

/** The best passes of `runs`, taken in turn, a pass each, for `seconds` in all. */
function alternate(runs) {
  const best = runs.map(() => Infinity);
  for (const run of runs) for (const page of pages) run(page);
  const until = performance.now() + seconds * 1000;
  do {
    runs.forEach((run, k) => {
      const start = performance.now();
      for (const page of pages) run(page);
      best[k] = Math.min(best[k], (performance.now() - start) / 1000);
    });
  } while (performance.now() < until);
  return best.map((time) => mb / time);
}

let sideBySide = null;
const beforeDir = process.env.VOKRA_PACKAGE_BEFORE;
if (beforeDir) {
  const before = createRequire(path.join(path.resolve(beforeDir), 'package.json'))('./');
  const [then, now] = alternate([(page) => before.optimize(page), (page) => vokra.optimize(page)]);
  sideBySide = `The package beside the build in ${beforeDir}, side by side: ` +
               `${now.toFixed(1)} MB/s against ${then.toFixed(1)} MB/s (${(now / then).toFixed(2)} x)`;
}

if (nativeBench) nativeReports.push(runNativeBench(nativeBench));
if (nativeReports.length > 0) {
  rows.splice(nativeRows, 0,
    ['native engine (vokra_bench), no options', nativeRate('BM_NoOptions') ?? missingNative()],
    ['native engine (vokra_bench), rdctmsa', nativeRate('BM_AllOptions') ?? missingNative()]);
}

const rateOf = (prefix) => rows.find(([name, result]) => result && name.startsWith(prefix))?.[1].rate;
const native = rateOf('native engine (vokra_bench), no options');
const base = rateOf('vokra package, bytes, no options');
console.log(`${pages.length} pages, ${mb.toFixed(1)} MB; best pass of ${seconds} s each; ` +
            `Node.js ${process.version}`);
console.log('| What | MB/s | Beside the native engine | Beside the package | Output / input |');
console.log('|---|---|---|---|---|');
for (const [name, result] of rows) {
  if (!result) continue;
  const ratio = result.ratio === null ? '' : `${(100 * result.ratio).toFixed(1)} %`;
  const toNative = native ? `${(result.rate / native).toFixed(2)} x` : '';
  console.log(`| ${name} | ${result.rate.toFixed(1)} | ${toNative} | ` +
              `${(result.rate / base).toFixed(2)} x | ${ratio} |`);
}
if (sideBySide) console.log(sideBySide);
