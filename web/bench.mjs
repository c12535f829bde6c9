// Benchmark, not a test: for each case, the time from pressing "run" to the
// picture shown in headless Chromium (median of RUNS), with the worker's run
// and the terminal's decode; and the WebAssembly run under node (a fresh
// instance and main) against the native program's whole process.
// Usage: node bench.mjs SITE_DIR SIXMAZE_JS NATIVE_SIXMAZE [RUNS]
import { spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { openBrowser, openPage, runCase } from './tests/browser-kit.mjs';

const { run } = createRequire(import.meta.url)('./sixmaze-node.cjs');
const [site, moduleJs, native, runsText = '5'] = process.argv.slice(2);
const runs = Number(runsText);
const cases = [
  [80, 24, 1],
  [1000, 1000, 1],
  [2047, 2047, 1],
];
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function inBrowser(page, [width, height, seed]) {
  const samples = [];
  for (let i = 0; i < runs; ++i) {
    await runCase(page, width, height, seed);
    samples.push(await page.evaluate(() => window.sixmaze.last));
  }
  return ['shownMs', 'runMs', 'decodeMs'].map((key) => median(samples.map((sample) => sample[key])));
}

async function wasmUnderNode(args) {
  const samples = [];
  for (let i = 0; i < runs; ++i) {
    const started = performance.now();
    await run({ modulePath: moduleJs, programName: 'sixmaze', args, writeFd: () => null });
    samples.push(performance.now() - started);
  }
  return median(samples);
}

function nativeProcess(args) {
  const samples = [];
  for (let i = 0; i < runs; ++i) {
    const started = performance.now();
    spawnSync(native, args, { stdio: ['ignore', 'ignore', 'inherit'] });
    samples.push(performance.now() - started);
  }
  return median(samples);
}

const { browser, url, close } = await openBrowser(site);
const page = await openPage(browser, url, '?w=80&h=24&seed=1');
await wasmUnderNode(['80', '24', '1']);  // compiles the module once
const rows = [];
for (const c of cases) {
  const args = c.map(String);
  const [shown, workerRun, decode] = await inBrowser(page, c);
  const wasm = await wasmUnderNode(args);
  const nat = nativeProcess(args);
  rows.push([`${c[0]}x${c[1]}`, shown, workerRun, decode, wasm, nat, wasm / nat]);
}
await close();
const ms = (value) => `${value.toFixed(1)} ms`;
console.log(`medians of ${runs} runs`);
console.log('| case | press to picture shown | worker run | decode | wasm under node | native process | wasm / native |');
console.log('|---|---|---|---|---|---|---|');
for (const [name, shown, workerRun, decode, wasm, nat, ratio] of rows) {
  console.log(`| ${name} | ${ms(shown)} | ${ms(workerRun)} | ${ms(decode)} | ${ms(wasm)} | ${ms(nat)} | ${ratio.toFixed(2)}x |`);
}
