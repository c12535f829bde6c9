// Builds the page into one static folder: the bundled page script and style,
// the bundled worker, the icon, and the program's module. Usage:
//   node build.mjs OUT_DIR SIXMAZE_JS SIXMAZE_WASM
import { build } from 'esbuild';
import { copyFileSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const [out, moduleJs, moduleWasm] = process.argv.slice(2);
if (!out || !moduleJs || !moduleWasm) {
  console.error('usage: node build.mjs OUT_DIR SIXMAZE_JS SIXMAZE_WASM');
  process.exit(2);
}
mkdirSync(out, { recursive: true });
await build({
  entryPoints: [join(here, 'page.js')],
  bundle: true,
  format: 'esm',
  target: 'es2022',
  minify: true,
  sourcemap: false,
  outdir: out,
  logLevel: 'warning',
});
// The worker as a classic script, which loads the module's glue with
// importScripts; its sources are named from this folder, wherever it is built.
await build({
  entryPoints: [join(here, 'worker.js')],
  absWorkingDir: here,
  bundle: true,
  format: 'iife',
  target: 'es2022',
  outdir: out,
  logLevel: 'warning',
});
for (const [from, name] of [
  [join(here, 'index.html'), 'index.html'],
  [join(here, 'favicon.svg'), 'favicon.svg'],
  [moduleJs, 'sixmaze.js'],
  [moduleWasm, 'sixmaze.wasm'],
]) {
  copyFileSync(from, join(out, name));
}
