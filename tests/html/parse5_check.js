// What the parse5 checks share: loading parse5 from the directory the build
// names (or skipping), a seeded random source so each run tries the same
// samples, and running the C++ program that writes the pages to compare.
'use strict';
const path = require('path');
const { spawnSync } = require('child_process');

/// parse5 from `modules`; exits 77 (skipped) when it is not there.
function loadParse5(modules) {
  try {
    return require(path.join(path.resolve(modules), 'parse5'));
  } catch (e) {
    console.log(`parse5 is not in ${modules}: skipped (npm install --prefix <dir> parse5@7)`);
    process.exit(77);
  }
}

/// A function giving numbers below n, the same sequence for the same seed.
function seededRandom(seed) {
  return (n) => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) % n;
  };
}

/// The standard output of `program` run with `args`; exits 1 when it fails.
function runProgram(program, args, options) {
  const run = spawnSync(program, args, options);
  if (run.status !== 0) {
    console.log(`${program} exited ${run.status}: ${run.stderr}`);
    process.exit(1);
  }
  return run.stdout;
}

module.exports = { loadParse5, seededRandom, runProgram };
