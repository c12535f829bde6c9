// Benchmark, not a test: the WebAssembly run under node against the native
// program's whole process, for each case of CASES (medians of RUNS). The
// module runs in this process (a fresh instance and main each run, on the
// cleared memory of the run before, as in the page's worker, after one
// warm-up run of each case, which compiles the module and gives the engine's
// optimising tier its hot code); the native runs, started from bash,
// alternate with them, so that both meet the same load.
// bench.mjs starts this script as a process of its own: in the process that
// drove the browser, the module's runs take longer, by an amount that varies
// from call to call.
// Prints one JSON line: [[wasm ms, native ms], ...], a pair per case.
// Usage: node bench-module.mjs SIXMAZE_JS NATIVE_SIXMAZE RUNS CASES
// (CASES in JSON: [[width, height, seed], ...])
import { spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';

const { run } = createRequire(import.meta.url)('./sixmaze-node.cjs');
const [moduleJs, native, runsText, casesText] = process.argv.slice(2);
const runs = Number(runsText);
const cases = JSON.parse(casesText);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function wasmRun(args) {
  const started = performance.now();
  await run({ modulePath: moduleJs, programName: 'sixmaze', args, writeFd: () => null });
  return performance.now() - started;
}

// One run started straight from bash and timed by its clock, as
// scripts/bench-process times it: a process that node spawns itself also
// costs node's own spawning, several milliseconds that vary from call to call.
const TIME_RUN = 's=$EPOCHREALTIME; "$@" >/dev/null; e=$EPOCHREALTIME; echo "$s $e"';
function nativeRun(args) {
  const timed = spawnSync('bash', ['-c', TIME_RUN, 'bash', native, ...args], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'] });
  if (timed.status !== 0) throw new Error(`timing the native program failed: status ${timed.status}`);
  const [start, end] = timed.stdout.trim().split(' ').map(Number);
  return (end - start) * 1000;
}

async function moduleAgainstNative(args) {
  const wasm = [];
  const nat = [];
  for (let i = 0; i < runs; ++i) {
    wasm.push(await wasmRun(args));
    nat.push(nativeRun(args));
  }
  return [median(wasm), median(nat)];
}

for (const c of cases) await wasmRun(c.map(String));
const pairs = [];
for (const c of cases) pairs.push(await moduleAgainstNative(c.map(String)));
console.log(JSON.stringify(pairs));
