// The page: reads width, height and seed (from the URL or the fields), runs
// sixmaze in a Web Worker with those strings as its arguments, and shows the
// output both ways: decoded by a sixel terminal (xterm.js with its image
// addon) and as plain text.
import { Terminal } from '@xterm/xterm';
import { ImageAddon } from '@xterm/addon-image';
import '@xterm/xterm/css/xterm.css';
import './style.css';

const DEFAULTS = { w: '120', h: '40', seed: '2026' };
// The program takes any string; the page passes none longer than this.
const LONGEST_ARGUMENT = 64;
// A 2047 x 2047 maze carries a picture of about 6600 pixels square; the
// addon's defaults (4096 x 4096 pixels, 128 MB of images) would drop it
// without a word.
const PICTURE_PIXELS = 8192 * 8192;
const STORAGE_MB = 512;
// The terminal's size without a picture; with one, just large enough for it.
const MIN_COLS = 40;
const MIN_ROWS = 10;

const $ = (id) => document.getElementById(id);
const fields = { w: $('width'), h: $('height'), seed: $('seed') };

const terminal = new Terminal({
  cols: MIN_COLS,
  rows: MIN_ROWS,
  fontFamily: 'DejaVu Sans Mono, monospace',
  fontSize: 13,
  scrollback: 0,
  cursorStyle: 'underline',
  cursorInactiveStyle: 'none',
  disableStdin: true,
  theme: { background: '#000000', foreground: '#d0d0d0' },
});
const images = new ImageAddon({
  pixelLimit: PICTURE_PIXELS,
  storageLimit: STORAGE_MB,
  showPlaceholder: false,
  enableSizeReports: false,
});
terminal.loadAddon(images);
terminal.open($('terminal'));

const worker = new Worker('worker.js');
let nextRunId = 1;
const pendingRuns = new Map();
worker.onmessage = ({ data }) => {
  pendingRuns.get(data.id)(data);
  pendingRuns.delete(data.id);
};
// A worker that cannot start (its script or module missing) fails every run.
worker.onerror = (event) => {
  for (const [id, resolve] of pendingRuns) resolve({ id, failure: event.message || 'the worker failed', runMs: 0 });
  pendingRuns.clear();
};
function runInWorker(args) {
  const id = nextRunId++;
  return new Promise((resolve) => {
    pendingRuns.set(id, resolve);
    worker.postMessage({ id, args });
  });
}

const written = (bytes) => new Promise((resolve) => terminal.write(bytes, resolve));
const nextFrame = () => new Promise((resolve) => requestAnimationFrame(resolve));

// The addon builds its decoder asynchronously and drops a picture written
// before it is ready: write a one-sixel picture until it comes out decoded.
async function decoderReady() {
  const probe = new TextEncoder().encode('\x1bPq#1;2;100;100;100#1~\x1b\\');
  for (;;) {
    terminal.reset();
    await written(probe);
    const decoded = images.getImageAtBufferCell(0, 0) !== undefined;
    terminal.reset();
    if (decoded) return;
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
}

// The side S of the raster attributes '"1;1;S;S' near the start of the
// output, read past spaces and line feeds as a decoder does; 0 without one.
function pictureSide(bytes) {
  let head = '';
  for (let i = 0; i < bytes.length && head.length < 40; ++i) {
    if (bytes[i] !== 0x20 && bytes[i] !== 0x0a) head += String.fromCharCode(bytes[i]);
  }
  const match = /^\x1bPq"1;1;(\d+);(\d+)/.exec(head);
  return match ? Math.max(Number(match[1]), Number(match[2])) : 0;
}

// Big enough that the whole picture lies in the first rows, without scrolling
// (the cell size in pixels is the renderer's; xterm.js has no public API for it).
function fitTerminal(side) {
  const cell = terminal._core._renderService.dimensions.css.cell;
  const cols = Math.max(MIN_COLS, Math.ceil(side / cell.width) + 1);
  const rows = Math.max(MIN_ROWS, Math.ceil(side / cell.height) + 1);
  terminal.resize(cols, rows);
}

function clearPicture() {
  terminal.reset();
  terminal.resize(MIN_COLS, MIN_ROWS);
}

// Writes one output to a clean terminal; resolves once it is decoded and drawn.
async function showOutput(bytes) {
  clearPicture();
  fitTerminal(pictureSide(bytes));
  const started = performance.now();
  await written(bytes);
  const decodeMs = performance.now() - started;
  await nextFrame();
  return decodeMs;
}

const picture = () => images.getImageAtBufferCell(0, 0);

// The text as `cat -v` shows it, or with every wall marked '#' as
// `tr -c ' \n' '#'` does.
function catV(bytes) {
  let text = '';
  for (let b of bytes) {
    if (b >= 0x80) {
      text += 'M-';
      b -= 0x80;
    }
    if (b === 0x0a || (b >= 0x20 && b < 0x7f)) text += String.fromCharCode(b);
    else text += b === 0x7f ? '^?' : '^' + String.fromCharCode(b + 0x40);
  }
  return text;
}
function wallsMarked(bytes) {
  let text = '';
  for (const b of bytes) text += b === 0x20 || b === 0x0a ? String.fromCharCode(b) : '#';
  return text;
}

let shownBytes = new Uint8Array(0);
function showText() {
  $('text').textContent = $('text-view').value === 'walls' ? wallsMarked(shownBytes) : catV(shownBytes);
}

function setDownload(link, blob, name) {
  if (link.href) URL.revokeObjectURL(link.href);
  link.removeAttribute('href');
  link.classList.toggle('disabled', !blob);
  if (!blob) return;
  link.href = URL.createObjectURL(blob);
  link.download = name;
}

const pngOf = (canvas) => new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));

function readFields() {
  return { w: fields.w.value, h: fields.h.value, seed: fields.seed.value };
}
function commandLine(args) {
  const quoted = (arg) => (/^[A-Za-z0-9+\-_.]+$/.test(arg) ? arg : `'${arg.replaceAll("'", "'\\''")}'`);
  return ['sixmaze', ...args.map(quoted)].join(' ');
}
function argumentsOf({ w, h, seed }) {
  return seed === '' ? [w, h] : [w, h, seed];
}
function showCommand() {
  $('command').textContent = commandLine(argumentsOf(readFields()));
}

function setStatus(state, text) {
  document.body.dataset.state = state;
  $('status').textContent = text;
}

let running = false;
// One press of "run": the worker's run, then the picture and the text.
async function run() {
  if (running) return;
  running = true;
  $('run').disabled = true;
  if (fields.seed.value === '') newSeed();  // a seed the command line can repeat
  const values = readFields();
  const args = argumentsOf(values);
  history.replaceState(null, '', `?${new URLSearchParams(values)}`);
  showCommand();
  clearPicture();
  shownBytes = new Uint8Array(0);
  showText();
  setDownload($('download-raw'), null);
  pngName = null;
  $('download-png').classList.add('disabled');
  const started = performance.now();
  try {
    const tooLong = args.find((arg) => arg.length > LONGEST_ARGUMENT);
    if (tooLong !== undefined) {
      setStatus('failed', `not run: an argument longer than ${LONGEST_ARGUMENT} characters`);
      return;
    }
    setStatus('running', `running ${commandLine(args)} …`);
    const result = await runInWorker(args);
    if (result.failure) {
      setStatus('failed', `the run failed: ${result.failure}`);
      return;
    }
    await finishRun(values, result, started);
  } finally {
    running = false;
    $('run').disabled = false;
  }
}

async function finishRun(values, { status, output, errors, runMs }, started) {
  const base = `sixmaze-${values.w}x${values.h}-${values.seed}`.replace(/[^A-Za-z0-9+\-_.]/g, '_');
  const side = status === 0 ? pictureSide(output) : 0;
  const decodeMs = side ? await showOutput(output) : 0;
  const shownMs = performance.now() - started;
  shownBytes = output;
  showText();
  setDownload($('download-raw'), output.length ? new Blob([output]) : null, `${base}.txt`);
  const decoded = side > 0 && picture() !== undefined;
  pngName = decoded ? `${base}.png` : null;
  $('download-png').classList.toggle('disabled', !pngName);
  const lines = [`exit status ${status}`];
  if (side) lines.push(`picture ${side} x ${side} pixels`);
  lines.push(`run ${runMs.toFixed(1)} ms`);
  if (side) lines.push(`decode ${decodeMs.toFixed(1)} ms`, `shown after ${shownMs.toFixed(1)} ms`);
  let text = lines.join(' · ');
  if (errors) text += `\n${errors.trimEnd()}`;
  if (status !== 0 && output.length === 0 && !errors) text += '\nnothing printed (memory could not be had)';
  if (side && !decoded) text += '\nthe terminal did not decode the picture';
  setStatus(status === 0 && (decoded || !side) ? 'done' : 'failed', text);
  window.sixmaze.last = { status, shownMs, runMs, decodeMs };
}

// The PNG is made when asked for: encoding a large picture takes longer
// than decoding it.
let pngName = null;
let pngUrl = null;
async function downloadPng(event) {
  event.preventDefault();
  const canvas = picture();
  if (!pngName || !canvas) return;
  if (pngUrl) URL.revokeObjectURL(pngUrl);
  pngUrl = URL.createObjectURL(await pngOf(canvas));
  const link = document.createElement('a');
  link.href = pngUrl;
  link.download = pngName;
  link.click();
}

function newSeed() {
  fields.seed.value = String(crypto.getRandomValues(new Uint32Array(1))[0]);
  showCommand();
}

function fillFromUrl() {
  const params = new URLSearchParams(location.search);
  const given = ['w', 'h', 'seed'].some((name) => params.has(name));
  for (const name of ['w', 'h', 'seed']) {
    fields[name].value = given ? (params.get(name) ?? '') : DEFAULTS[name];
  }
}

// For the tests and the benchmark: the decoded picture and a way to show any bytes.
window.sixmaze = { picture, showOutput, terminal, images, last: null };

$('form').addEventListener('submit', (event) => {
  event.preventDefault();
  run();
});
$('new-seed').addEventListener('click', newSeed);
$('download-png').addEventListener('click', downloadPng);
$('text-view').addEventListener('change', showText);
for (const field of Object.values(fields)) field.addEventListener('input', showCommand);

fillFromUrl();
showCommand();
await decoderReady();
setStatus('ready', 'ready');
await run();
