// The memory of a host's runs of the module, one run after another: each run
// is a fresh instance, and when it ends its memory is cleared to zero and
// kept for the next instance to start on (it imports its memory), instead of
// a new one. A new memory costs a first-touch fault for every page a run
// uses (about 900 at 2047 x 2047, some 6 % of the run under node); a cleared
// one reads as a new one does, so that no run sees what another left.
// Bundled into the worker and imported by sixmaze-node.cjs.

// The memory that `imports` gives an instance: the host's or the glue's own.
export function memoryOf(imports) {
  for (const group of Object.values(imports)) {
    for (const value of Object.values(group)) {
      if (value instanceof WebAssembly.Memory) return value;
    }
  }
  return null;
}

export function createRunMemory() {
  let spare;
  return {
    // The memory for the next run, or undefined: the glue then makes one.
    take() {
      const memory = spare;
      spare = undefined;
      return memory;
    },
    // Takes back the memory of a run that has ended, however it ended.
    give(imports) {
      const memory = imports && memoryOf(imports);
      if (!memory) return;
      new Uint8Array(memory.buffer).fill(0);
      spare = memory;
    },
  };
}
