// Runs sixmaze off the page's thread: each run is a fresh instance of the
// module (its memory goes with it, as a process's does), started with the
// argument strings as main()'s argv. Replies with the exit status, the exact
// bytes written to standard output and the text written to standard error.
/* global createSixmaze */
importScripts('sixmaze.js');

const compiled = fetch('sixmaze.wasm')
  .then((response) => response.arrayBuffer())
  .then((bytes) => WebAssembly.compile(bytes));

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
  const program = await createSixmaze({
    thisProgram: 'sixmaze',
    writeFd(fd, bytes) {
      if (fd !== 1 && fd !== 2) return 'EBADF';
      (fd === 1 ? stdout : stderr).push(bytes.slice());
      return null;
    },
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(wasm, imports).then((instance) => receive(instance, wasm));
      return {};
    },
    quit(status, toThrow) {
      throw toThrow;
    },
  });
  const status = program.callMain(args);
  return { status, output: joined(stdout), errors: new TextDecoder().decode(joined(stderr)) };
}

self.onmessage = async ({ data: { id, args } }) => {
  const started = performance.now();
  try {
    const result = await runProgram(args);
    self.postMessage({ id, ...result, runMs: performance.now() - started }, [result.output.buffer]);
  } catch (error) {
    self.postMessage({ id, failure: String(error), runMs: performance.now() - started });
  }
};
