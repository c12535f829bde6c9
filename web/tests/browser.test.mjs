// The built page in headless Chromium against the native program: the
// picture that the terminal decodes, pixel for pixel against the reference
// picture (picture_check), the text view and the raw download byte for byte,
// bad input, the URL, and a second run over a first.
// Usage: node browser.test.mjs SITE_DIR NATIVE_SIXMAZE PICTURE_CHECK_JS
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openBrowser, openPage, runCase, settled } from './browser-kit.mjs';

const [site, native, pictureCheck] = process.argv.slice(2);
const work = mkdtempSync(join(tmpdir(), 'sixmaze-browser-'));
let session;
let page;

before(async () => {
  session = await openBrowser(site);
  page = await openPage(session.browser, session.url, '?w=80&h=24&seed=2');
});
after(async () => {
  await session?.close();
  rmSync(work, { recursive: true, force: true });
});

const nativeOutput = (...args) => spawnSync(native, args.map(String), { maxBuffer: 1 << 26 }).stdout;

// The terminal's decoded picture as a PPM: white where the pixel is opaque
// white, black elsewhere; null when the terminal holds no picture.
async function decodedPicture() {
  const picture = await page.evaluate(() => {
    const canvas = window.sixmaze.picture();
    if (!canvas) return null;
    const { width, height } = canvas;
    const rgba = canvas.getContext('2d').getImageData(0, 0, width, height).data;
    const white = new Uint8Array(Math.ceil((width * height) / 8));
    for (let p = 0; p < width * height; ++p) {
      const i = 4 * p;
      if (rgba[i] === 255 && rgba[i + 1] === 255 && rgba[i + 2] === 255 && rgba[i + 3] === 255) {
        white[p >> 3] |= 1 << (p & 7);
      }
    }
    let text = '';
    for (let i = 0; i < white.length; i += 0x8000) text += String.fromCharCode(...white.subarray(i, i + 0x8000));
    return { width, height, white: btoa(text) };
  });
  if (!picture) return null;
  const white = Buffer.from(picture.white, 'base64');
  const pixels = picture.width * picture.height;
  const rgb = Buffer.alloc(pixels * 3);
  for (let p = 0; p < pixels; ++p) {
    if (white[p >> 3] & (1 << (p & 7))) rgb.fill(255, 3 * p, 3 * p + 3);
  }
  return Buffer.concat([Buffer.from(`P6\n${picture.width} ${picture.height}\n255\n`), rgb]);
}

// picture_check exact on the output and the decoded picture: its status.
async function pictureCheckStatus(output) {
  const ppm = await decodedPicture();
  assert.ok(ppm, 'the terminal shows no picture');
  writeFileSync(join(work, 'output.txt'), output);
  writeFileSync(join(work, 'picture.ppm'), ppm);
  const check = spawnSync(process.execPath, [pictureCheck, 'exact', join(work, 'output.txt'), join(work, 'picture.ppm')], {
    encoding: 'utf8',
  });
  return { status: check.status, report: check.stdout + check.stderr };
}

async function download(selector) {
  const [file] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
  return readFileSync(await file.path());
}

const catV = (bytes) => spawnSync('cat', ['-v'], { input: bytes, encoding: 'latin1', maxBuffer: 1 << 26 }).stdout;
const pngSide = (png) => [png.readUInt32BE(16), png.readUInt32BE(20)];
const rasterSide = (output) => Number(/"1;1;(\d+);/.exec(output.toString('latin1').replace(/[ \n]/g, ''))[1]);

test('each case: the decoded picture, the text view and the downloads match the native output', async (t) => {
  for (const [width, height, seed] of [
    [80, 24, 2],
    [300, 200, 77],
    [2047, 2047, 1],
  ]) {
    await t.test(`${width}x${height} seed ${seed}`, async () => {
      await runCase(page, width, height, seed);
      const output = nativeOutput(width, height, seed);
      assert.match(await page.textContent('#status'), /^exit status 0 /);
      const check = await pictureCheckStatus(output);
      assert.equal(check.status, 0, check.report);
      assert.equal(await page.textContent('#text'), catV(output));
      assert.ok((await download('#download-raw')).equals(output), 'the raw download differs');
      const side = rasterSide(output);
      assert.deepEqual(pngSide(await download('#download-png')), [side, side]);
    });
  }
});

test('the walls view marks every wall as tr does', async () => {
  await runCase(page, 80, 24, 2);
  await page.selectOption('#text-view', 'walls');
  const marked = spawnSync('tr', ['-c', ' \\n', '#'], { input: nativeOutput(80, 24, 2), encoding: 'latin1' }).stdout;
  assert.equal(await page.textContent('#text'), marked);
  await page.selectOption('#text-view', 'cat-v');
});

test('a one-byte change to the output fails the picture comparison', async () => {
  const output = nativeOutput(80, 24, 2);
  // The first sixel after the header that sets pixels turns into one that sets none.
  const changed = Buffer.from(output);
  const start = output.indexOf('#1', output.indexOf('#1;2;') + 5) + 2;
  let at = start;
  while (!(changed[at] >= 0x40 && changed[at] <= 0x7e)) ++at;
  changed[at] = 0x3f;
  await page.evaluate((bytes) => window.sixmaze.showOutput(new Uint8Array(bytes)), [...changed]);
  assert.equal((await pictureCheckStatus(output)).status, 1);
  await page.evaluate((bytes) => window.sixmaze.showOutput(new Uint8Array(bytes)), [...output]);
  assert.equal((await pictureCheckStatus(output)).status, 0);
});

test('a bad width shows the usage line and status, and no picture is left', async () => {
  await runCase(page, 300, 200, 77);
  await runCase(page, 20, 24, 2);
  const status = await page.textContent('#status');
  assert.match(status, /^exit status 41 /);
  assert.equal(await page.textContent('#text'), 'sixmaze {36<=w<2048} {12<=h<2048} [seed]\n');
  assert.equal(await page.evaluate(() => window.sixmaze.picture() === undefined), true);
  assert.match(await page.getAttribute('#download-png', 'class'), /disabled/);
  assert.ok((await download('#download-raw')).equals(spawnSync(native, ['20', '24', '2'], { argv0: 'sixmaze' }).stdout));
});

test('a second run replaces the first picture entirely', async () => {
  await runCase(page, 300, 200, 77);
  await runCase(page, 80, 24, 2);
  const check = await pictureCheckStatus(nativeOutput(80, 24, 2));
  assert.equal(check.status, 0, check.report);
  const strays = await page.evaluate(() => {
    const first = window.sixmaze.picture();
    const { cols, rows } = window.sixmaze.terminal;
    let count = 0;
    for (let y = 0; y < rows; ++y) {
      for (let x = 0; x < cols; ++x) {
        const image = window.sixmaze.images.getImageAtBufferCell(x, y);
        if (image && image !== first) ++count;
      }
    }
    return count;
  });
  assert.equal(strays, 0);
});

test('the URL carries the arguments and brings them back', async () => {
  const shared = await openPage(session.browser, session.url, '?w=300&h=200&seed=77');
  const fields = () => shared.evaluate(() => ['width', 'height', 'seed'].map((id) => document.getElementById(id).value));
  assert.deepEqual(await fields(), ['300', '200', '77']);
  assert.equal(await shared.textContent('#command'), 'sixmaze 300 200 77');
  await shared.fill('#width', '81');
  await shared.fill('#height', '25');
  await shared.fill('#seed', '3');
  await shared.evaluate(() => {
    document.body.dataset.state = 'submitted';
  });
  await shared.click('#run');
  await settled(shared);
  assert.equal(new URL(shared.url()).search, '?w=81&h=25&seed=3');
  await shared.reload();
  await settled(shared);
  assert.deepEqual(await fields(), ['81', '25', '3']);
  assert.equal(await shared.textContent('#command'), 'sixmaze 81 25 3');
  assert.equal(await shared.textContent('#text'), catV(nativeOutput(81, 25, 3)));
  await shared.context().close();
});

test('without arguments the page shows its default maze', async () => {
  const plain = await openPage(session.browser, session.url);
  assert.equal(await plain.textContent('#command'), 'sixmaze 120 40 2026');
  assert.match(await plain.textContent('#status'), /^exit status 0 /);
  await plain.context().close();
});
