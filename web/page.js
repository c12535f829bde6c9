// The page: reads width, height and seed (from the address or the fields),
// runs sixmaze in a Web Worker with those strings as its arguments, and shows
// the output both ways: the picture as a sixel terminal decodes it (xterm.js
// with its image addon, kept out of sight, is the decoder) and the text; and
// what links them, character to pixels and pixel to characters.
//
// Runs never cross: every request (run, new seed, back or forward) starts a
// run that ends any run in progress, and each step of a run goes on only
// while it is still the latest, so everything shown belongs to one run.
import { Terminal } from '@xterm/xterm';
import { ImageAddon } from '@xterm/addon-image';
import '@xterm/xterm/css/xterm.css';
import './style.css';
import { createPictureView } from './picture-view.js';
import { createTextView } from './text-view.js';
import { describeToken, pixelsOf, tokenAtByte, tokenAtPixel } from './sixel-link.js';

const DEFAULTS = { w: '120', h: '40', seed: '2026' };
// The program takes any string; an address or a field holds none longer than this.
const LONGEST_ARGUMENT = 4096;
// A 2047 x 2047 maze carries a picture of about 6600 pixels square; the
// addon's defaults (4096 x 4096 pixels, 128 MB of images) would drop it
// without a word.
const PICTURE_PIXELS = 8192 * 8192;
const STORAGE_MB = 512;
// The terminal's size without a picture; with one, just large enough for it.
const MIN_COLS = 40;
const MIN_ROWS = 10;
// The decoder is built asynchronously; past this it is reported as not ready.
const DECODER_WAIT_MS = 5000;
const DECODER_POLL_MS = 25;

const $ = (id) => document.getElementById(id);
const fields = { w: $('width'), h: $('height'), seed: $('seed') };

const terminal = new Terminal({
  cols: MIN_COLS,
  rows: MIN_ROWS,
  fontFamily: 'DejaVu Sans Mono, monospace',
  fontSize: 13,
  scrollback: 0,
  disableStdin: true,
});
const images = new ImageAddon({
  pixelLimit: PICTURE_PIXELS,
  storageLimit: STORAGE_MB,
  showPlaceholder: false,
  enableSizeReports: false,
});
terminal.loadAddon(images);
terminal.open($('terminal'));
terminal.textarea?.setAttribute('tabindex', '-1');

const pictureView = createPictureView({
  frame: $('picture-frame'),
  space: $('picture-space'),
  canvas: $('picture'),
  mark: $('picture-mark'),
  zoomLabel: $('picture-zoom'),
  onPoint: (pixel) => pointAtPixel(pixel),
});
const textView = createTextView({
  frame: $('text-frame'),
  space: $('text-space'),
  pre: $('text'),
  map: $('map'),
  viewSelect: $('text-view'),
  zoomSelect: $('text-zoom'),
  onPoint: (offset) => pointAtByte(offset),
});

// ---- the worker: one run at a time; a newer run or a failure ends it.
const CANCELLED = Symbol('cancelled');
let worker = null;
let pending = null;
let nextMessageId = 1;

function dropWorker(reason) {
  const waiting = pending;
  pending = null;
  worker?.terminate();
  worker = null;
  waiting?.reject(reason);
}

function liveWorker() {
  if (worker) return worker;
  worker = new Worker('worker.js');
  worker.onmessage = ({ data }) => {
    if (!pending || data.id !== pending.id) return;
    const { resolve, reject } = pending;
    pending = null;
    if (data.failure) {
      dropWorker();
      reject(new Error(data.failure));
    } else {
      resolve(data);
    }
  };
  // A worker whose script cannot load reports only this; it is replaced on the next run.
  worker.onerror = (event) => {
    event.preventDefault();
    dropWorker(new Error(event.message || 'the worker could not start (worker.js or sixmaze.js failed to load)'));
  };
  return worker;
}

function runInWorker(args) {
  if (pending) dropWorker(CANCELLED);
  return new Promise((resolve, reject) => {
    pending = { id: nextMessageId++, resolve, reject };
    liveWorker().postMessage({ id: pending.id, args });
  });
}

// ---- the decoder
const written = (bytes) => new Promise((resolve) => terminal.write(bytes, resolve));
const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const picture = () => images.getImageAtBufferCell(0, 0);

// The addon builds its decoder asynchronously and drops a picture written
// before it is ready: write a one-sixel picture until it comes out decoded,
// for a few seconds at most.
async function probeDecoder() {
  const probe = new TextEncoder().encode('\x1bPq#1;2;100;100;100#1~\x1b\\');
  const deadline = performance.now() + DECODER_WAIT_MS;
  while (performance.now() < deadline) {
    terminal.reset();
    await written(probe);
    const decoded = picture() !== undefined;
    terminal.reset();
    if (decoded) return;
    await pause(DECODER_POLL_MS);
  }
  throw new Error(`the sixel decoder did not become ready within ${DECODER_WAIT_MS / 1000} s; reload the page to try again`);
}
let decoder = null;
function decoderReady() {
  decoder ??= probeDecoder().catch((error) => {
    decoder = null;  // the next run tries again
    throw error;
  });
  return decoder;
}

// The size of a terminal cell in CSS pixels, from the terminal's laid-out screen.
function cellSize() {
  const screen = terminal.element.querySelector('.xterm-screen') ?? terminal.element;
  const box = screen.getBoundingClientRect();
  return { width: box.width / terminal.cols, height: box.height / terminal.rows };
}

// Big enough that the whole picture lies in the first rows, without scrolling.
function fitTerminal(side) {
  const cell = cellSize();
  const cols = Math.max(MIN_COLS, Math.ceil(side / cell.width) + 1);
  const rows = Math.max(MIN_ROWS, Math.ceil(side / cell.height) + 1);
  terminal.resize(cols, rows);
}

// Writes one output to a clean terminal (after whatever it is still
// decoding); resolves once it is decoded, or at once with null when `stale()`
// says a newer run came meanwhile (its bytes would land after ours).
async function decode(bytes, side, stale = () => false) {
  await written(new Uint8Array(0));
  if (stale()) return null;
  terminal.reset();
  terminal.resize(MIN_COLS, MIN_ROWS);
  if (side) fitTerminal(side);
  const started = performance.now();
  await written(bytes);
  decoding = { start: started, end: performance.now() };
  return decoding.end - started;
}
// When the last decode ran: the benchmark tells the decoder's own tasks from the page's.
let decoding = null;

// ---- what is shown
function setStatus(state, text) {
  document.body.dataset.state = state;
  $('status').textContent = text;
}

function setLink(link, url, name) {
  if (link.href?.startsWith('blob:')) URL.revokeObjectURL(link.href);
  link.removeAttribute('href');
  link.removeAttribute('download');
  link.setAttribute('aria-disabled', String(!url));
  if (!url) return;
  link.href = url;
  link.download = name;
}

let shown = { bytes: new Uint8Array(0), shape: null, args: null };
function showNothing() {
  shown = { bytes: new Uint8Array(0), shape: null, args: null };
  pictureView.show(null, 0);
  $('picture').setAttribute('aria-label', 'no picture');
  $('terminal-text').hidden = true;
  textView.show(new Uint8Array(0), null, null);
  setLink($('download-raw'), null);
  setLink($('download-png'), null);
  $('download-png').textContent = 'picture (PNG)';
  $('link').textContent = '';
  for (const field of Object.values(fields)) field.removeAttribute('aria-invalid');
}

// What a terminal shows of an output without a picture (the usage line), and
// the standard error after it.
function showTerminalText(output, errors) {
  const text = $('terminal-text');
  text.textContent = new TextDecoder('latin1').decode(output) + errors;
  text.hidden = false;
}

// ---- the link
function pointAtByte(offset) {
  if (offset < 0 || !shown.shape) return mark(null);
  const token = tokenAtByte(shown.shape.picture, shown.bytes, offset);
  mark(token);
}

function pointAtPixel(pixel) {
  if (!pixel || !shown.shape) return mark(null);
  const token = tokenAtPixel(shown.shape.picture, shown.bytes, pixel[0], pixel[1]);
  mark(token, `pixel ${pixel[0]}, ${pixel[1]}: `);
  if (token) textView.reveal(token.start);
}

let marked = null;
function mark(token, prefix = '') {
  marked = token;
  const hasBytes = token && token.kind !== 'passage';
  textView.mark(hasBytes ? { start: token.start, end: token.end } : null);
  pictureView.highlight(pixelsOf(token));
  const at = hasBytes ? `bytes ${token.start}..${token.end - 1} ${JSON.stringify(new TextDecoder('latin1').decode(shown.bytes.subarray(token.start, Math.min(token.end, token.start + 40))))}: ` : '';
  $('link').textContent = token ? `${prefix}${at}${describeToken(token, shown.shape.picture)}` : prefix ? `${prefix}no character paints it` : '';
}

// ---- the arguments, the command line and the address
function readFields() {
  return { w: fields.w.value, h: fields.h.value, seed: fields.seed.value };
}
const argumentsOf = ({ w, h, seed }) => (seed === '' ? [w, h] : [w, h, seed]);
function commandLine(args) {
  const quoted = (arg) => (/^[A-Za-z0-9+\-_.,/=:]+$/.test(arg) ? arg : `'${arg.replaceAll("'", "'\\''")}'`);
  return ['sixmaze', ...args.map(quoted)].join(' ');
}

function fillFromAddress() {
  const params = new URLSearchParams(location.search);
  for (const name of ['w', 'h', 'seed']) {
    fields[name].value = params.has(name) ? params.get(name) : name === 'seed' && params.has('w') && params.has('h') ? '' : DEFAULTS[name];
  }
}

// What atoi reads from a width or height: leading blanks, a sign, digits.
function readsAs(text) {
  const match = /^[ \t\n\v\f\r]*([+-]?)(\d*)/.exec(text);
  const digits = match[2].replace(/^0+(?=\d)/, '').slice(0, 12);
  return (match[1] === '-' ? -1 : 1) * Number(digits || '0');
}

// On a usage line: marks the fields that the program refused.
function markRefused(values) {
  const width = readsAs(values.w);
  const height = readsAs(values.h);
  const badWidth = !(width >= 36 && width <= 2047);
  const badHeight = !(height >= 12 && height <= 2047);
  if (badWidth) fields.w.setAttribute('aria-invalid', 'true');
  if (badHeight) fields.h.setAttribute('aria-invalid', 'true');
  if (!badWidth && !badHeight) fields.seed.setAttribute('aria-invalid', 'true');
}

// ---- the run
let latest = 0;

// One request: how = 'push' (a new history entry), 'replace' or 'none' (back or forward).
async function startRun(how) {
  const run = ++latest;
  const stale = () => run !== latest;
  const started = performance.now();
  if (pending) dropWorker(CANCELLED);
  showNothing();
  if (fields.seed.value === '') drawSeed();  // a seed the command line can repeat
  const values = readFields();
  const args = argumentsOf(values);
  const query = `?${new URLSearchParams(values)}`;
  if (how === 'push' && query !== location.search) history.pushState(null, '', query);
  else if (how !== 'none') history.replaceState(null, '', query);
  $('command').textContent = commandLine(args);
  try {
    const tooLong = Object.entries(values).filter(([, value]) => value.length > LONGEST_ARGUMENT);
    if (tooLong.length) {
      for (const [name] of tooLong) fields[name].setAttribute('aria-invalid', 'true');
      setStatus('failed', `not run: the ${tooLong.map(([name]) => fields[name].id).join(' and ')} is longer than ${LONGEST_ARGUMENT} characters`);
      return;
    }
    setStatus('running', `running ${commandLine(args)} …`);
    await decoderReady();
    if (stale()) return;
    const result = await runInWorker(args);
    if (stale()) return;
    await finishRun(run, values, args, result, started);
  } catch (error) {
    if (error === CANCELLED || stale()) return;
    setStatus('failed', `the run failed: ${error?.message ?? error}`);
  }
}

async function finishRun(run, values, args, { status, output, errors, shape, runMs }, started) {
  const stale = () => run !== latest;
  const side = status === 0 && shape.picture ? shape.picture.side : 0;
  const { map } = shape;
  const [decodeMs, bitmap] = await Promise.all([
    decode(output, side, stale),
    map.width && map.height ? createImageBitmap(new ImageData(new Uint8ClampedArray(map.pixels.buffer), map.width, map.height)) : null,
  ]);
  if (stale()) return bitmap?.close();
  const canvas = side ? picture() : undefined;
  shown = { bytes: output, shape, args };
  pictureView.show(canvas ?? null, side);
  $('picture').setAttribute('aria-label', canvas ? `the picture that the terminal decoded: ${side} x ${side} pixels, white outlines on black` : 'no picture');
  if (!side) {
    showTerminalText(output, errors);
    if (status !== 0 && output.length) markRefused(values);
  }
  textView.show(output, shape, bitmap);
  await nextFrame();
  if (stale()) return;
  const shownMs = performance.now() - started;
  const base = `sixmaze-${values.w}x${values.h}-${values.seed}`.replace(/[^A-Za-z0-9+\-_.]/g, '_').slice(0, 100);
  setLink($('download-raw'), output.length ? URL.createObjectURL(new Blob([output])) : null, `${base}.txt`);
  const lines = [`exit status ${status}`];
  if (side) lines.push(`picture ${side} x ${side} pixels`);
  lines.push(`run ${runMs.toFixed(1)} ms`);
  if (side) lines.push(`decode ${decodeMs.toFixed(1)} ms`, `shown after ${shownMs.toFixed(1)} ms`);
  let text = lines.join(' · ');
  if (errors) text += `\n${errors.trimEnd()}`;
  if (status !== 0 && output.length === 0 && !errors) text += '\nnothing printed (memory could not be had)';
  if (side && !canvas) text += '\nthe terminal did not decode the picture';
  setStatus(status === 0 && (canvas || !side) ? 'done' : 'failed', text);
  window.sixmaze.last = { status, shownMs, runMs, decodeMs, run, started, decoding };
  if (canvas) encodePng(run, canvas, `${base}.png`);
}

// The PNG is encoded once per run, off the page's thread where the browser
// can, and the link then points at it.
function encodePng(run, canvas, name) {
  const link = $('download-png');
  link.textContent = 'picture (PNG, encoding…)';
  canvas.toBlob((blob) => {
    if (run !== latest) return;
    link.textContent = 'picture (PNG)';
    if (!blob) return;
    setLink(link, URL.createObjectURL(blob), name);
  }, 'image/png');
}

function drawSeed() {
  fields.seed.value = String(crypto.getRandomValues(new Uint32Array(1))[0]);
}

// ---- copying
async function copy(text, what) {
  try {
    await navigator.clipboard.writeText(text);
    $('copied').textContent = `${what} copied`;
  } catch {
    $('copied').textContent = `${what} could not be copied: select it and copy`;
  }
}

// For the tests and the benchmark.
window.sixmaze = {
  picture,
  terminal,
  images,
  pictureView,
  textView,
  last: null,
  get shown() {
    return shown;
  },
  get marked() {
    return marked;
  },
  pointAtByte,
  pointAtPixel,
  // Decodes any bytes and shows them, as a run would.
  async showOutput(bytes) {
    const side = Number(/"1;1;(\d+);/.exec(new TextDecoder('latin1').decode(bytes.subarray(0, 48)))?.[1] ?? 0);
    await decode(bytes, side);
    pictureView.show(picture() ?? null, side);
  },
};

$('form').addEventListener('submit', (event) => {
  event.preventDefault();
  startRun('push');
});
$('new-seed').addEventListener('click', () => {
  drawSeed();
  startRun('push');
});
$('copy-command').addEventListener('click', () => copy($('command').textContent, 'command line'));
$('copy-link').addEventListener('click', () => copy(location.href, 'link'));
$('picture-in').addEventListener('click', () => pictureView.zoomIn());
$('picture-out').addEventListener('click', () => pictureView.zoomOut());
$('picture-fit').addEventListener('click', () => pictureView.setZoom('fit'));
$('picture-one').addEventListener('click', () => pictureView.setZoom(1));
for (const field of Object.values(fields)) field.addEventListener('input', () => field.removeAttribute('aria-invalid'));
addEventListener('popstate', () => {
  fillFromAddress();
  startRun('none');
});

fillFromAddress();
$('command').textContent = commandLine(argumentsOf(readFields()));
try {
  await decoderReady();
  setStatus('ready', 'ready');
} catch (error) {
  setStatus('failed', error.message);
}
$('run').disabled = false;
$('new-seed').disabled = false;
if (document.body.dataset.state === 'ready') startRun('replace');
