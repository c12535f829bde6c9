// The WebAssembly program under node against the native program built from
// the same sources: the same bytes, standard error and exit status for each
// command line, through write failures and without the memory it needs.
// Usage: node node.test.mjs SIXMAZE_JS RUN_SIXMAZE NATIVE_SIXMAZE
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { openSync, closeSync, readFileSync } from 'node:fs';
import { createRunMemory } from '../run-memory.mjs';

const { run } = createRequire(import.meta.url)('../sixmaze-node.cjs');
const [moduleJs, runSixmaze, native] = process.argv.slice(2);

// One run in process: status, standard output bytes, standard error text.
// `failWith` makes every write to standard output fail with that error.
async function wasmRun(args, { programName = 'sixmaze', failWith = null, maxMemoryBytes } = {}) {
  const streams = { 1: [], 2: [] };
  const writeFd = (fd, bytes) => {
    if (fd === 1 && failWith) return failWith;
    streams[fd].push(Buffer.from(bytes));
    return null;
  };
  const status = await run({ modulePath: moduleJs, programName, args, writeFd, maxMemoryBytes });
  return { status, out: Buffer.concat(streams[1]), err: Buffer.concat(streams[2]).toString() };
}

function nativeRun(args, { programName = 'sixmaze', stdout = 'pipe' } = {}) {
  const result = spawnSync(native, args, { argv0: programName, stdio: ['ignore', stdout, 'pipe'], maxBuffer: 1 << 26 });
  return { status: result.status, out: result.stdout ?? Buffer.alloc(0), err: result.stderr.toString() };
}

test('each command line gives the native bytes, standard error and status', async (t) => {
  const lines = [
    ['36', '12', '1'],
    ['36', '12', '4294967295'],
    ['80', '24', '2'],
    ['300', '200', '77'],
    ['2047', '12', '5'],
    ['36', '2047', '6'],
    ['1000', '1000', '3'],
    ['2047', '2047', '1'],
    // seeds read like atoi; arguments after the third change nothing
    ['40', '14', 'letters'],
    ['40', '14', '-1'],
    ['40', '14', ' +7x'],
    ['40', '14', '7', 'extra', 'more'],
    ['40x', ' 14', '-2147483648'],
    // bad command lines: the usage line and its length as status
    [],
    ['80'],
    ['35', '12'],
    ['36', '11'],
    ['2048', '24'],
    ['80', '2048'],
    ['abc', '24'],
    ['4294967332', '24'],
    ['-80', '24'],
  ];
  for (const args of lines) {
    await t.test(args.join(' ') || '(no arguments)', async () => {
      const got = await wasmRun(args, { programName: 'prog' });
      const want = nativeRun(args, { programName: 'prog' });
      assert.equal(got.status, want.status);
      assert.equal(got.err, want.err);
      assert.ok(got.out.equals(want.out), `output differs: ${got.out.length} bytes, native ${want.out.length}`);
    });
  }
  await t.test('an empty program name stays empty', async () => {
    const got = await wasmRun(['1'], { programName: '' });
    const want = nativeRun(['1'], { programName: '' });
    assert.equal(got.status, want.status);
    assert.ok(got.out.equals(want.out), `usage line ${JSON.stringify(got.out.toString())}`);
  });
  await t.test('a usage line that makes the status 256 exits 255', async () => {
    const name = 'p'.repeat(222);
    const got = await wasmRun(['1'], { programName: name });
    assert.equal(got.status, 255);
    assert.equal(got.out.length, 256);
    assert.equal(got.status, nativeRun(['1'], { programName: name }).status);
  });
});

test('a failed write gives the message and status 1', async (t) => {
  for (const [code, message] of [
    ['ENOSPC', 'No space left on device'],
    ['EBADF', 'Bad file descriptor'],
    ['EPIPE', 'Broken pipe'],
    ['EIO', 'I/O error'],
    // A host never answers this (it waits itself); if one did, the run must
    // end, not write again without end.
    ['EAGAIN', 'Resource temporarily unavailable'],
  ]) {
    await t.test(code, async () => {
      const got = await wasmRun(['80', '24', '1'], { failWith: code });
      assert.equal(got.status, 1);
      assert.equal(got.err, `sixmaze: cannot write output: ${message}\n`);
    });
  }
});

// run-sixmaze as the command line, with standard output on /dev/full or
// closed, against the native program under the same shell redirection.
test('run-sixmaze fails like the native program on /dev/full and a closed output', async (t) => {
  const shell = (program, args, redirect) =>
    spawnSync('sh', ['-c', `exec "$0" "$@" ${redirect}`, program, ...args], { encoding: 'utf8' });
  for (const [args, redirect] of [
    [['80', '24', '1'], '>/dev/full'],
    [['80', '24', '1'], '>&-'],
    [['1'], '>/dev/full'],
    [['1'], '>&-'],
  ]) {
    await t.test(`${args.join(' ')} ${redirect}`, () => {
      const got = shell(runSixmaze, args, redirect);
      const want = shell(native, args, redirect);
      assert.equal(got.status, want.status);
      // argv[0]: the module's path under node, the binary's natively
      assert.equal(got.stderr.replaceAll(moduleJs, 'PROGRAM'), want.stderr.replaceAll(native, 'PROGRAM'));
      assert.notEqual(got.status, 0);
    });
  }
  await t.test('writes the exact bytes to a file', () => {
    const path = `${process.env.TMPDIR || '/tmp'}/sixmaze-node-${process.pid}.txt`;
    const fd = openSync(path, 'w');
    const status = spawnSync(runSixmaze, ['300', '200', '4'], { stdio: ['ignore', fd, 'inherit'] }).status;
    closeSync(fd);
    const written = spawnSync('cat', [path]).stdout;
    spawnSync('rm', ['-f', path]);
    assert.equal(status, 0);
    assert.ok(written.equals(nativeRun(['300', '200', '4']).out));
  });
});

// A host starts each run on the memory of the run before it, cleared.
test('a run starts on the cleared memory of the run before it', async (t) => {
  await t.test('the module imports its memory, so that a host can hand it one', () => {
    const wasm = new WebAssembly.Module(readFileSync(moduleJs.replace(/\.js$/, '.wasm')));
    assert.ok(WebAssembly.Module.imports(wasm).some((entry) => entry.kind === 'memory'));
  });
  await t.test('a memory handed back reads all zero, and goes to one run only', () => {
    const memories = createRunMemory();
    const memory = new WebAssembly.Memory({ initial: 2 });
    new Uint8Array(memory.buffer).fill(0xa5);
    memories.give({ env: { memory } });
    assert.equal(memories.take(), memory);
    assert.ok(new Uint8Array(memory.buffer).every((byte) => byte === 0));
    assert.equal(memories.take(), undefined);
  });
  await t.test('after the largest maze stopped by a failed write, a smaller one is the native', async () => {
    assert.equal((await wasmRun(['2047', '2047', '9'], { failWith: 'EIO' })).status, 1);
    for (const args of [['300', '200', '5'], ['36', '12', '2']]) {
      assert.ok((await wasmRun(args)).out.equals(nativeRun(args).out), args.join(' '));
    }
  });
});

// Like the native program under `ulimit -v`: the largest maze needs about
// 8 MB of WebAssembly memory.
test('without the memory it needs, a run exits 1 and prints nothing', async (t) => {
  const MB = 1 << 20;
  for (const [limit, width, height, runs] of [
    [16 * MB, 2047, 2047, true],
    [4 * MB, 2047, 2047, false],
    [4 * MB, 80, 24, true],
  ]) {
    await t.test(`${width}x${height} in ${limit / MB} MB`, async () => {
      const got = await wasmRun([String(width), String(height), '1'], { maxMemoryBytes: limit });
      assert.equal(got.err, '');
      assert.equal(got.status, runs ? 0 : 1);
      assert.equal(got.out.length, runs ? (width + 1) * height : 0);
    });
  }
});

// Without a seed argument every run draws another maze, as the native
// program does under address-space randomisation: WebAssembly lays out its
// stack alike in every run, so the seed must come from elsewhere.
test('without a seed, runs differ', async () => {
  const mazes = new Set();
  for (let i = 0; i < 4; ++i) {
    const got = await wasmRun(['80', '24']);
    assert.equal(got.status, 0);
    mazes.add(got.out.toString('latin1'));
  }
  assert.ok(mazes.size > 1, 'four runs without a seed printed the same maze');
});
