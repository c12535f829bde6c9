// Runs a sixmaze WebAssembly module under node, as qemu-user runs a program
// built for another processor: `node sixmaze-node.cjs [--closed-stdout]
// [--program-name NAME] MODULE.js [ARGS...]` writes the program's bytes to
// standard output and standard error exactly as the program writes them and
// exits with its status.
// --closed-stdout: standard output is closed (node opens /dev/null in its
// place before any script runs, so the caller has to say so).
// --program-name: the program's argv[0] (default: MODULE.js as given).
//
// As a library, run() is one run of the program, each in a fresh instance of
// the module, on a memory as new (run-memory.mjs).
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const compiled = new Map();
const runMemories = new Map();

function compiledModule(modulePath) {
  const wasmPath = modulePath.replace(/\.js$/, '.wasm');
  if (!compiled.has(wasmPath)) compiled.set(wasmPath, new WebAssembly.Module(fs.readFileSync(wasmPath)));
  return compiled.get(wasmPath);
}

// run-memory.mjs, an ES module: imported by the first run, as a CommonJS
// script must.
let runMemoryKit = null;

function runMemoryOf(modulePath) {
  if (!runMemories.has(modulePath)) runMemories.set(modulePath, runMemoryKit.createRunMemory());
  return runMemories.get(modulePath);
}

// A memory that refuses to grow past `maxBytes`, as an engine without more
// memory to give does; the program then sees malloc return null.
function limitGrowth(imports, maxBytes) {
  const memory = runMemoryKit.memoryOf(imports);
  const grow = memory.grow.bind(memory);
  memory.grow = (pages) => {
    if (memory.buffer.byteLength + pages * 65536 > maxBytes) throw new RangeError('memory limit');
    return grow(pages);
  };
}

// One run: resolves to the exit status. writeFd(fd, bytes) returns null once
// all bytes are written, or the error code of a failed write.
async function run({ modulePath: given, programName, args, writeFd, maxMemoryBytes }) {
  const modulePath = path.resolve(given);
  const wasm = compiledModule(modulePath);
  const createModule = require(modulePath);
  runMemoryKit ??= await import('./run-memory.mjs');
  // A run with a limit has a memory of its own, whose growth is limited.
  const memories = maxMemoryBytes ? null : runMemoryOf(modulePath);
  let runImports = null;
  const program = await createModule({
    wasmMemory: memories?.take(),
    thisProgram: programName,
    writeFd,
    instantiateWasm(imports, receive) {
      runImports = imports;
      if (maxMemoryBytes) limitGrowth(imports, maxMemoryBytes);
      WebAssembly.instantiate(wasm, imports).then((instance) => receive(instance, wasm));
      return {};
    },
    // exit() ends the run where it is called; callMain returns its status.
    quit(status, toThrow) {
      throw toThrow;
    },
  });
  try {
    return program.callMain(args);
  } finally {
    memories?.give(runImports);
  }
}

const pause = new Int32Array(new SharedArrayBuffer(4));

// Writes all of `bytes` to descriptor fd, waiting while a non-blocking pipe
// is full; returns null, or the code of the error that the write failed with.
function writeAll(fd, bytes) {
  for (let offset = 0; offset < bytes.length; ) {
    try {
      offset += fs.writeSync(fd, bytes, offset, bytes.length - offset);
    } catch (error) {
      if (error.code !== 'EAGAIN') return error.code || 'EIO';
      Atomics.wait(pause, 0, 0, 1);
    }
  }
  return null;
}

function main(argv) {
  const closedStdout = argv[0] === '--closed-stdout';
  if (closedStdout) argv.shift();
  let programName;
  if (argv[0] === '--program-name' && argv.length > 1) programName = argv.splice(0, 2)[1];
  const [modulePath, ...args] = argv;
  if (!modulePath) {
    process.stderr.write('usage: node sixmaze-node.cjs [--closed-stdout] [--program-name NAME] MODULE.js [ARGS...]\n');
    process.exit(2);
  }
  const writeFd = (fd, bytes) => {
    if (fd === 1 && closedStdout) return 'EBADF';
    return fd === 1 || fd === 2 ? writeAll(fd, bytes) : 'EBADF';
  };
  run({ modulePath, programName: programName ?? modulePath, args, writeFd }).then(
    (status) => process.exit(status),
  );
}

module.exports = { run };
if (require.main === module) main(process.argv.slice(2));
