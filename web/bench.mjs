// Benchmark, not a test. In headless Chromium at 1366 x 768, for each case
// (median of RUNS): the time from pressing "run" to the fitted picture shown
// (the page's own measure, its final paint included), the worker's run and
// the terminal's decode; the longest task on the page's thread outside the
// decoder's own, over each run and what follows it (the text at a size and
// as walls, the map, pointing at pixels, the PNG); and the browser's memory
// (proportional set size of all its processes) after the first and after
// the tenth 2047 x 2047 run. Then, with the browser closed, the WebAssembly
// run under node against the native program's whole process, in a node
// process of its own (bench-module.mjs).
// Usage: node bench.mjs SITE_DIR SIXMAZE_JS NATIVE_SIXMAZE [RUNS]
import { spawnSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { openBrowser, openPage, runCase } from './tests/browser-kit.mjs';

const [site, moduleJs, native, runsText = '5'] = process.argv.slice(2);
const runs = Number(runsText);
const cases = [
  [80, 24, 1],
  [1000, 1000, 1],
  [2047, 2047, 1],
];
const MEMORY_RUNS = 10;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Everything after a run that a visitor does at once, each step painted.
async function afterRun(page) {
  await page.waitForSelector('#download-png[href]');
  for (const [select, value] of [['#text-zoom', '12'], ['#text-view', 'walls'], ['#text-zoom', 'fit'], ['#text-view', 'cat-v']]) {
    await page.selectOption(select, value);
  }
  await page.evaluate(async () => {
    const side = window.sixmaze.picture()?.width ?? 0;
    for (let i = 1; i < 10; ++i) window.sixmaze.pointAtPixel([Math.floor((side * i) / 10), Math.floor((side * i) / 10)]);
    window.sixmaze.pictureView.setZoom(1);
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    window.sixmaze.pictureView.setZoom('fit');
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 100)));
  });
}

// The longest task since the last call that does not overlap the decode.
const longestOutsideDecode = (page) =>
  page.evaluate(() => {
    const { decoding } = window.sixmaze.last;
    const outside = window.benchTasks.filter(({ start, end }) => end <= decoding.start || start >= decoding.end);
    window.benchTasks = [];
    return Math.max(0, ...outside.map(({ start, end }) => end - start));
  });

async function inBrowser(page, [width, height, seed]) {
  const samples = [];
  let longest = 0;
  for (let i = 0; i < runs; ++i) {
    await page.evaluate(() => {
      window.benchTasks = [];
    });
    await runCase(page, width, height, seed);
    await afterRun(page);
    samples.push(await page.evaluate(() => window.sixmaze.last));
    longest = Math.max(longest, await longestOutsideDecode(page));
  }
  return [...['shownMs', 'runMs', 'decodeMs'].map((key) => median(samples.map((sample) => sample[key]))), longest];
}

// The proportional set size of this process's descendants (the browser), in MiB.
function browserMemory() {
  const children = new Map();
  for (const name of readdirSync('/proc').filter((entry) => /^\d+$/.test(entry))) {
    try {
      const parent = Number(readFileSync(`/proc/${name}/stat`, 'utf8').replace(/^.*\) /s, '').split(' ')[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(name)]);
    } catch {
      // gone meanwhile
    }
  }
  let kib = 0;
  for (const queue = [...(children.get(process.pid) ?? [])]; queue.length; ) {
    const pid = queue.pop();
    queue.push(...(children.get(pid) ?? []));
    try {
      kib += Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
    } catch {
      // gone meanwhile
    }
  }
  return kib / 1024;
}

async function memoryAfterRuns(page) {
  const after = [];
  for (let i = 1; i <= MEMORY_RUNS; ++i) {
    await runCase(page, 2047, 2047, i);
    await page.waitForSelector('#download-png[href]');
    if (i === 1 || i === MEMORY_RUNS) after.push(browserMemory());
  }
  return after;
}

// [[wasm ms, native ms], ...] for the cases, from bench-module.mjs.
function moduleAgainstNative() {
  const script = fileURLToPath(new URL('./bench-module.mjs', import.meta.url));
  const args = [script, moduleJs, native, String(runs), JSON.stringify(cases)];
  const measured = spawnSync(process.execPath, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'] });
  if (measured.status !== 0) throw new Error(`bench-module.mjs failed: status ${measured.status}`);
  return JSON.parse(measured.stdout);
}

const { browser, url, close } = await openBrowser(site);
const page = await openPage(browser, url, '?w=80&h=24&seed=1', { width: 1366, height: 768 });
await page.evaluate(() => {
  window.benchTasks = [];
  new PerformanceObserver((list) => {
    for (const task of list.getEntries()) window.benchTasks.push({ start: task.startTime, end: task.startTime + task.duration });
  }).observe({ type: 'longtask' });
});
const rows = [];
for (const c of cases) rows.push([`${c[0]}x${c[1]}`, ...(await inBrowser(page, c))]);
const [memoryFirst, memoryLast] = await memoryAfterRuns(page);
await close();
for (const [i, pair] of moduleAgainstNative().entries()) rows[i].push(...pair);
const ms = (value) => `${value.toFixed(1)} ms`;
console.log(`medians of ${runs} runs; headless Chromium at 1366 x 768`);
console.log('| case | press to fitted picture shown | worker run | decode | longest task outside the decode | wasm under node | native process | wasm / native |');
console.log('|---|---|---|---|---|---|---|---|');
for (const [name, shown, workerRun, decode, longest, wasm, nat] of rows) {
  console.log(`| ${name} | ${ms(shown)} | ${ms(workerRun)} | ${ms(decode)} | ${longest ? ms(longest) : 'none over 50 ms'} | ${ms(wasm)} | ${ms(nat)} | ${(wasm / nat).toFixed(2)}x |`);
}
console.log(`browser memory after 2047 x 2047 runs: ${memoryFirst.toFixed(0)} MiB after the first, ${memoryLast.toFixed(0)} MiB after the ${MEMORY_RUNS}th`);
