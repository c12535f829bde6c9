// Runs sixmaze off the page's thread: each run is a fresh instance of the
// module, on a memory as new (run-memory.mjs), started with the argument
// strings as main()'s argv. Replies with the exit status, the exact
// bytes written to standard output, the text written to standard error, and
// what the page needs to show a large output without work on its own thread:
// where each line and each sixel band starts, and the maze map.
/* global createSixmaze */
import { createRunMemory } from './run-memory.mjs';

importScripts('sixmaze.js');

const compiled = fetch('sixmaze.wasm').then((response) => {
  if (!response.ok) throw new Error(`sixmaze.wasm could not be loaded (HTTP ${response.status})`);
  return WebAssembly.compileStreaming ? WebAssembly.compileStreaming(response) : response.arrayBuffer().then(WebAssembly.compile);
});
compiled.catch(() => {});  // reported by the run that needs it
const runMemory = createRunMemory();

function joined(chunks) {
  const bytes = new Uint8Array(chunks.reduce((sum, chunk) => sum + chunk.length, 0));
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.length;
  }
  return bytes;
}

async function runProgram(args) {
  const wasm = await compiled;
  const stdout = [];
  const stderr = [];
  // A module that does not fit the glue (another build's sixmaze.wasm) fails
  // in instantiate or receive: that failure is the run's, not a silent hang.
  let runImports = null;
  const program = await new Promise((resolve, reject) => {
    createSixmaze({
      wasmMemory: runMemory.take(),
      thisProgram: 'sixmaze',
      writeFd(fd, bytes) {
        if (fd !== 1 && fd !== 2) return 'EBADF';
        (fd === 1 ? stdout : stderr).push(bytes.slice());
        return null;
      },
      instantiateWasm(imports, receive) {
        runImports = imports;
        WebAssembly.instantiate(wasm, imports)
          .then((instance) => receive(instance, wasm))
          .catch((error) => reject(new Error(`sixmaze.wasm could not be started: ${error.message}`)));
        return {};
      },
      quit(status, toThrow) {
        throw toThrow;
      },
    }).then(resolve, reject);
  });
  try {
    const status = program.callMain(args);
    return { status, output: joined(stdout), errors: new TextDecoder().decode(joined(stderr)) };
  } finally {
    runMemory.give(runImports);
  }
}

const LF = 0x0a;
const SPACE = 0x20;
// The maze map's colours (RGBA, little-endian words): walls dark, passages light.
const MAP_WALL = 0xff1d1d1d;
const MAP_PASSAGE = 0xffe8ece9;

// Where each line starts, and how wide the widest is, in bytes and as cat -v
// shows it (a control character takes two columns, a byte from 0x80 two more).
function linesOf(bytes) {
  const starts = [0];
  let widest = 0;
  let widestShown = 0;
  let shown = 0;
  for (let i = 0; i < bytes.length; ++i) {
    const b = bytes[i];
    if (b === LF) {
      widest = Math.max(widest, i - starts[starts.length - 1]);
      widestShown = Math.max(widestShown, shown);
      shown = 0;
      starts.push(i + 1);
    } else {
      shown += 1 + (b >= 0x80 ? 2 : 0) + ((b & 0x7f) < 0x20 || (b & 0x7f) === 0x7f ? 1 : 0);
    }
  }
  if (starts[starts.length - 1] === bytes.length) starts.pop();
  else widest = Math.max(widest, bytes.length - starts[starts.length - 1]);
  return { lineStarts: Uint32Array.from(starts), widest, widestShown: Math.max(widestShown, shown) };
}

// One pixel per character cell: a wall is any byte but a space.
function mapOf(bytes, lineStarts, width) {
  const height = lineStarts.length;
  const pixels = new Uint32Array(Math.max(1, width * height)).fill(MAP_PASSAGE);
  for (let row = 0; row < height; ++row) {
    const start = lineStarts[row];
    for (let i = start; i < bytes.length && bytes[i] !== LF; ++i) {
      if (bytes[i] !== SPACE) pixels[row * width + i - start] = MAP_WALL;
    }
  }
  return { pixels, width, height };
}

// The picture's header (ESC P q, raster attributes, colour 1 white, colour 1
// selected), then its bands: the offset of each band's first byte, read past
// spaces and line feeds as a decoder does; the fill ("$") and the terminator after.
const HEADER = /^\x1bPq"1;1;(\d+);(\d+)#1;2;100;100;100#1/;
function bandsOf(bytes) {
  const head = new TextDecoder('latin1').decode(bytes.subarray(0, 48));
  const match = HEADER.exec(head);
  if (!match) return null;
  const headerEnd = match[0].length;
  const bandStarts = [headerEnd];
  let at = headerEnd;
  for (; at < bytes.length; ++at) {
    const b = bytes[at];
    if (b === 0x24 || b === 0x1b) break;  // "$" or ESC
    if (b === 0x2d) bandStarts.push(at + 1);  // "-"
  }
  bandStarts.pop();  // the position after the last "-" starts no band
  return { side: Number(match[1]), headerEnd, bandStarts: Uint32Array.from(bandStarts), fillStart: at };
}

function describe(bytes) {
  const lines = linesOf(bytes);
  return { ...lines, map: mapOf(bytes, lines.lineStarts, lines.widest), picture: bandsOf(bytes) };
}

self.onmessage = async ({ data: { id, args } }) => {
  const started = performance.now();
  try {
    const result = await runProgram(args);
    const runMs = performance.now() - started;
    const shape = describe(result.output);
    const transfers = [result.output.buffer, shape.lineStarts.buffer, shape.map.pixels.buffer];
    if (shape.picture) transfers.push(shape.picture.bandStarts.buffer);
    self.postMessage({ id, ...result, shape, runMs }, transfers);
  } catch (error) {
    self.postMessage({ id, failure: String(error && error.message ? error.message : error), runMs: performance.now() - started });
  }
};
