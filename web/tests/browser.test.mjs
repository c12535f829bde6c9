// The built page in headless Chromium against the native program: the
// picture that the terminal decodes, pixel for pixel against the reference
// picture (picture_check), and as the page shows it at several device pixel
// ratios; the text view and the downloads byte for byte; the link between
// the two readings against the decoder; runs that overlap or fail; history,
// keyboard, bad input and the address.
// Usage: node browser.test.mjs SITE_DIR NATIVE_SIXMAZE PICTURE_CHECK_JS
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { expectRun, newContext, openBrowser, openPage, runCase, settled } from './browser-kit.mjs';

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

const nativeRun = (...args) => spawnSync(native, args.map(String), { maxBuffer: 1 << 26, argv0: 'sixmaze' });
const nativeOutput = (...args) => nativeRun(...args).stdout;
const nextPaint = (on) => on.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));

// The terminal's decoded picture as a PPM: white where the pixel is opaque
// white, black elsewhere; null when the terminal holds no picture.
async function decodedPicture(on = page) {
  const picture = await on.evaluate(() => {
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
async function pictureCheckStatus(output, on = page) {
  const ppm = await decodedPicture(on);
  assert.ok(ppm, 'the terminal shows no picture');
  writeFileSync(join(work, 'output.txt'), output);
  writeFileSync(join(work, 'picture.ppm'), ppm);
  const check = spawnSync(process.execPath, [pictureCheck, 'exact', join(work, 'output.txt'), join(work, 'picture.ppm')], {
    encoding: 'utf8',
  });
  return { status: check.status, report: check.stdout + check.stderr };
}

async function assertPicture(output, on = page) {
  const check = await pictureCheckStatus(output, on);
  assert.equal(check.status, 0, check.report);
}

async function download(selector, on = page) {
  await on.waitForSelector(`${selector}[href]`);
  const [file] = await Promise.all([on.waitForEvent('download'), on.click(selector)]);
  return readFileSync(await file.path());
}

const catV = (bytes) => spawnSync('cat', ['-v'], { input: bytes, encoding: 'latin1', maxBuffer: 1 << 26 }).stdout;
const pngSide = (png) => [png.readUInt32BE(16), png.readUInt32BE(20)];
const rasterSide = (output) => Number(/"1;1;(\d+);/.exec(output.subarray(0, 64).toString('latin1'))[1]);

// The text panel's lines as shown at a size where the text itself is laid
// out, at the top and scrolled to the middle.
async function shownLines(on, fraction) {
  return on.evaluate(async (part) => {
    const frame = document.getElementById('text-frame');
    frame.scrollTop = part * (frame.scrollHeight - frame.clientHeight);
    window.sixmaze.textView.render();
    const { first } = window.sixmaze.textView.layout;
    return { first, lines: document.getElementById('text').textContent.split('\n').slice(0, -1) };
  }, fraction);
}

async function assertText(output, on = page) {
  const expected = catV(output).split('\n');
  await on.selectOption('#text-zoom', '12');
  for (const fraction of [0, 0.5]) {
    const { first, lines } = await shownLines(on, fraction);
    assert.ok(lines.length > 0, 'no text laid out');
    assert.deepEqual(lines, expected.slice(first, first + lines.length), `text at line ${first}`);
  }
  await on.selectOption('#text-zoom', 'fit');
}

const CASES = [
  [80, 24, 2],
  [300, 200, 77],
  [2047, 2047, 1],
];

test('each case: the decoded picture, the text and the downloads match the native output', async (t) => {
  for (const [width, height, seed] of CASES) {
    await t.test(`${width}x${height} seed ${seed}`, async () => {
      await runCase(page, width, height, seed);
      const output = nativeOutput(width, height, seed);
      assert.match(await page.textContent('#status'), /^exit status 0 /);
      await assertPicture(output);
      await assertText(output);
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
  await page.selectOption('#text-zoom', '8');
  const { first, lines } = await shownLines(page, 0);
  assert.deepEqual(lines, marked.split('\n').slice(first, first + lines.length));
  await page.selectOption('#text-zoom', 'fit');
  await page.selectOption('#text-view', 'cat-v');
});

// The picture panel as the screen shows it, in device pixels: its colours,
// its white pixels, and at a whole scale the pixels that differ from the decoder's.
async function shownPicture(on) {
  const shot = await on.screenshot();
  return on.evaluate(async (png) => {
    const dpr = devicePixelRatio;
    const box = document.getElementById('picture').getBoundingClientRect();
    const [x, y, width, height] = [box.x, box.y, box.width, box.height].map((value) => Math.round(value * dpr));
    const screen = new OffscreenCanvas(width, height).getContext('2d');
    screen.drawImage(await createImageBitmap(await (await fetch(`data:image/png;base64,${png}`)).blob()), -x, -y);
    const shown = screen.getImageData(0, 0, width, height).data;
    const colours = new Set();
    let white = 0;
    for (let i = 0; i < shown.length; i += 4) {
      colours.add((shown[i] << 16) | (shown[i + 1] << 8) | shown[i + 2]);
      if (shown[i] === 255 && shown[i + 1] === 255 && shown[i + 2] === 255) ++white;
    }
    const decoded = window.sixmaze.picture();
    const side = decoded.width;
    const source = decoded.getContext('2d').getImageData(0, 0, side, side).data;
    // Where the scale is whole, each picture pixel is a square of scale x scale
    // device pixels, from the view's origin on (panned when zoomed).
    const layout = window.sixmaze.pictureView.layout;
    const { scale } = layout;
    const [left, top] = [layout.originX, layout.originY].map(Math.floor);
    const [dx, dy] = [layout.originX - left, layout.originY - top].map((part) => Math.round(part * scale));
    let differ = Number.isInteger(scale) ? 0 : null;
    for (let row = 0; differ !== null && row < Math.min(height, layout.height); ++row) {
      for (let column = 0; column < Math.min(width, layout.width); ++column) {
        const [x, y] = [left + Math.floor((column + dx) / scale), top + Math.floor((row + dy) / scale)];
        if (x >= side || y >= side) continue;
        const i = 4 * (row * width + column);
        const j = 4 * (y * side + x);
        if ((shown[i] === 255) !== (source[j] === 255 && source[j + 3] === 255)) ++differ;
      }
    }
    let decodedWhite = 0;
    for (let j = 0; j < source.length; j += 4) if (source[j] === 255 && source[j + 3] === 255) ++decodedWhite;
    return { colours: [...colours].sort(), white, decodedWhite, side, content: layout.content, differ };
  }, shot.toString('base64'));
}

const inViewport = (on, id) =>
  on.evaluate((which) => {
    const box = document.getElementById(which).getBoundingClientRect();
    return box.top >= 0 && box.left >= 0 && box.bottom <= innerHeight && box.right <= innerWidth && box.width > 0;
  }, id);

test('the picture stays two-coloured and 1:1 is one device pixel per picture pixel, at ratios 1, 1.5 and 2', async (t) => {
  for (const ratio of [1, 1.5, 2]) {
    const shown = await openPage(session.browser, session.url, '?w=80&h=24&seed=2', { width: 1366, height: 768 }, {
      deviceScaleFactor: ratio,
    });
    for (const [width, height, seed] of CASES) {
      await t.test(`ratio ${ratio}, ${width}x${height} seed ${seed}`, async () => {
        await runCase(shown, width, height, seed);
        const zooms = width === 2047 ? ['fit'] : ['fit', 1];
        for (const zoom of zooms) {
          await shown.evaluate((level) => {
            window.sixmaze.pictureView.setZoom(level);
            const frame = document.getElementById('picture-frame');
            frame.scrollLeft = frame.scrollTop = 0;
            window.sixmaze.pictureView.render();
          }, zoom);
          await nextPaint(shown);
          const picture = await shownPicture(shown);
          assert.deepEqual(picture.colours, [0, 0xffffff], `colours at ${zoom}`);
          if (zoom === 1 || picture.differ !== null) assert.equal(picture.differ, 0, `pixels that differ from the decoder at ${zoom}`);
          if (zoom === 'fit') {
            // Nearest-neighbour sampling keeps the share of white within a few per cent.
            const expected = picture.decodedWhite * (picture.content / picture.side) ** 2;
            assert.ok(Math.abs(picture.white - expected) < 0.03 * expected, `${picture.white} white pixels at fit, about ${expected} expected`);
          }
        }
        if (width === 2047 && ratio === 1) {
          assert.ok(await inViewport(shown, 'picture'), 'the whole picture is in the viewport');
          assert.ok(await inViewport(shown, 'map'), 'the whole maze map is in the viewport');
        }
      });
    }
    await shown.evaluate(() => window.sixmaze.pictureView.setZoom('fit'));
    await shown.context().close();
  }
});

test('zoom: 1:1 and larger steps, a drag pans, the zoom is kept across runs', async () => {
  await runCase(page, 300, 200, 77);
  await page.click('#picture-one');
  await page.click('#picture-in');
  assert.equal(await page.textContent('#picture-zoom'), '2:1');
  const box = await page.locator('#picture-frame').boundingBox();
  await page.evaluate(() => {
    const frame = document.getElementById('picture-frame');
    frame.scrollLeft = frame.scrollTop = 0;
  });
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2 - 120, box.y + box.height / 2 - 90, { steps: 4 });
  await page.mouse.up();
  assert.deepEqual(await page.evaluate(() => ['scrollLeft', 'scrollTop'].map((key) => document.getElementById('picture-frame')[key])), [120, 90]);
  await runCase(page, 300, 200, 77);
  assert.equal(await page.textContent('#picture-zoom'), '2:1');
  await page.evaluate(() => {
    document.getElementById('picture-frame').scrollLeft = 77;
    window.sixmaze.pictureView.render();
  });
  await nextPaint(page);
  const picture = await shownPicture(page);
  assert.deepEqual(picture.colours, [0, 0xffffff]);
  assert.equal(picture.differ, 0, 'pixels that differ from the decoder at 2:1, panned');
  await page.click('#picture-fit');
  assert.equal(await page.textContent('#picture-zoom'), 'fit');
});

// An independent reading of the output's tokens: for each offset asked for,
// the band and first column of the token that holds it, and its count.
function referenceTokens(output, offsets) {
  const text = output.toString('latin1');
  const headerEnd = text.indexOf('#1', text.indexOf('#1;2;') + 5) + 2;
  const wanted = new Set(offsets);
  const found = new Map();
  let band = 0;
  let x = 0;
  for (let at = headerEnd; at < text.length && text[at] !== '$'; ) {
    const c = text[at];
    if (c === ' ' || c === '\n') {
      ++at;
      continue;
    }
    if (c === '-') {
      ++band;
      x = 0;
      ++at;
      continue;
    }
    const repeat = c === '!' ? /^!(\d+)/.exec(text.slice(at, at + 4)) : null;
    const length = repeat ? repeat[0].length + 1 : 1;
    const count = repeat ? Number(repeat[1]) : 1;
    for (let i = at; i < at + length; ++i) {
      if (wanted.has(i)) found.set(i, { band, x, count, start: at, value: text.charCodeAt(at + length - 1) - 63 });
    }
    x += count;
    at += length;
  }
  return found;
}

// For each offset, the page's token, the pixels it highlights, and the
// decoder's white pixels in the columns and band of that token.
function pointAtBytes(on, offsets) {
  return on.evaluate((list) => {
    const source = window.sixmaze.picture().getContext('2d');
    return list.map((offset) => {
      window.sixmaze.pointAtByte(offset);
      const token = window.sixmaze.marked;
      const highlighted = window.sixmaze.pictureView.highlighted.map(([x, y]) => `${x},${y}`).sort();
      const decoded = [];
      if (token.count) {
        const rgba = source.getImageData(token.x, token.band * 6, token.count, 6).data;
        for (let i = 0; i < rgba.length; i += 4) {
          if (rgba[i] === 255 && rgba[i + 3] === 255) decoded.push(`${token.x + ((i / 4) % token.count)},${token.band * 6 + Math.floor(i / 4 / token.count)}`);
        }
      }
      return { token, highlighted, decoded: decoded.sort(), words: document.getElementById('link').textContent };
    });
  }, offsets);
}

test('the link: a character highlights the pixels it paints, a pixel the character that paints it', async (t) => {
  for (const [width, height, seed] of [CASES[1], CASES[2]]) {
    await t.test(`${width}x${height} seed ${seed}`, async () => {
      await runCase(page, width, height, seed);
      const output = nativeOutput(width, height, seed);
      const text = output.toString('latin1');
      // Data characters and repeat tokens spread over the output.
      const repeats = [];
      const data = [];
      for (let at = text.indexOf('#1', text.indexOf('#1;2;') + 5) + 2; at < text.indexOf('$'); at += 997) {
        const next = text.indexOf('!', at);
        if (next > 0 && next < text.indexOf('$')) repeats.push(next + 1 + (at % 2));  // a digit or past it
        let d = at;
        while (!(text.charCodeAt(d) >= 0x3f && text.charCodeAt(d) <= 0x7e) || /[!\d]/.test(text[d - 1])) ++d;
        data.push(d);
      }
      const samples = [...data.slice(0, 20), ...repeats.slice(0, 20)];
      const reference = referenceTokens(output, samples);
      for (const [i, { token, highlighted, decoded }] of (await pointAtBytes(page, samples)).entries()) {
        const expected = reference.get(samples[i]);
        assert.deepEqual([token.band, token.x, token.count, token.start], [expected.band, expected.x, expected.count, expected.start], `token at ${samples[i]}`);
        assert.ok(highlighted.length > 0 || expected.value === 0, `nothing highlighted at ${samples[i]}`);
        assert.deepEqual(highlighted, decoded, `pixels of the token at byte ${samples[i]}`);
      }
      const [newline, fill] = await pointAtBytes(page, [text.indexOf('-', text.indexOf('#1;2;')), text.indexOf('$')]);
      for (const [shown, words] of [[newline, /graphics new line/], [fill, /graphics carriage return/]]) {
        assert.deepEqual(shown.highlighted, []);
        assert.match(shown.words, words);
      }
      // White pixels of the decoded picture point at tokens that paint them.
      const pointed = await page.evaluate(() => {
        const canvas = window.sixmaze.picture();
        const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        const answers = [];
        for (let p = 7919; answers.length < 20 && p < rgba.length / 4; p += Math.floor(rgba.length / 4 / 211)) {
          if (rgba[4 * p] !== 255) continue;
          const pixel = [p % canvas.width, Math.floor(p / canvas.width)];
          window.sixmaze.pointAtPixel(pixel);
          answers.push({ pixel, start: window.sixmaze.marked?.start });
        }
        return answers;
      });
      assert.ok(pointed.length >= 5, 'too few white pixels tried');
      const painters = referenceTokens(output, pointed.map(({ start }) => start));
      for (const { pixel, start } of pointed) {
        const token = painters.get(start);
        assert.ok(token, `pixel ${pixel} points at no token`);
        assert.ok(token.band === Math.floor(pixel[1] / 6) && token.x <= pixel[0] && pixel[0] < token.x + token.count, `pixel ${pixel} is not painted by the token at ${start}`);
        assert.ok(token.value & (1 << pixel[1] % 6), `the token at ${start} does not set pixel ${pixel}`);
      }
    });
  }
  await t.test('pointing with the mouse, at the picture and at the text', async () => {
    await runCase(page, 80, 24, 2);
    const target = await page.evaluate(() => {
      const canvas = window.sixmaze.picture();
      const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let p = Math.floor(rgba.length / 8);
      while (rgba[4 * p] !== 255) ++p;
      const { scale, dpr } = window.sixmaze.pictureView.layout;
      const box = document.getElementById('picture').getBoundingClientRect();
      const pixel = [p % canvas.width, Math.floor(p / canvas.width)];
      return { pixel, x: box.left + ((pixel[0] + 0.5) * scale) / dpr, y: box.top + ((pixel[1] + 0.5) * scale) / dpr };
    });
    await page.mouse.move(target.x, target.y);
    const marked = await page.evaluate(() => window.sixmaze.pictureView.highlighted);
    assert.ok(marked.some(([x, y]) => x === target.pixel[0] && y === target.pixel[1]), 'the pointed pixel is not highlighted');
    assert.ok((await page.textContent('#text mark')).length > 0, 'no character marked in the text');
    const character = await page.evaluate(() => {
      const { charWidth, lineHeight } = window.sixmaze.textView.layout;
      const box = document.getElementById('text-frame').getBoundingClientRect();
      return { x: box.left + 1 + 40.5 * charWidth, y: box.top + 1 + 5.5 * lineHeight };
    });
    await page.mouse.move(character.x, character.y);
    const output = nativeOutput(80, 24, 2);
    const offset = output.toString('latin1').split('\n').slice(0, 5).reduce((sum, line) => sum + line.length + 1, 40);
    const start = await page.evaluate(() => window.sixmaze.marked?.start);
    const reference = referenceTokens(output, [offset]).get(offset);
    assert.equal(start, reference ? reference.start : offset, 'the character under the mouse');
  });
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

test('a usage error: the usage line in the picture panel, the refused field marked, no picture', async () => {
  await runCase(page, 300, 200, 77);
  await runCase(page, 20, 24, 2);
  assert.match(await page.textContent('#status'), /^exit status 41 /);
  assert.equal(await page.textContent('#terminal-text'), 'sixmaze {36<=w<2048} {12<=h<2048} [seed]\n');
  assert.equal(await page.isVisible('#terminal-text'), true);
  assert.deepEqual(await page.evaluate(() => ['width', 'height', 'seed'].map((id) => document.getElementById(id).getAttribute('aria-invalid'))), ['true', null, null]);
  assert.equal(await page.evaluate(() => window.sixmaze.picture() === undefined), true);
  assert.equal(await page.getAttribute('#download-png', 'aria-disabled'), 'true');
  assert.ok((await download('#download-raw')).equals(nativeOutput(20, 24, 2)));
});

test('a second run replaces the first picture entirely', async () => {
  await runCase(page, 300, 200, 77);
  await runCase(page, 80, 24, 2);
  await assertPicture(nativeOutput(80, 24, 2));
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

// What the page shows, all of which must belong to one run.
const shownRun = (on) =>
  on.evaluate(() => ({
    fields: ['width', 'height', 'seed'].map((id) => document.getElementById(id).value),
    command: document.getElementById('command').textContent,
    search: location.search,
    status: document.getElementById('status').textContent,
  }));

async function assertShows(on, [width, height, seed]) {
  const shown = await shownRun(on);
  assert.deepEqual(shown.fields, [width, height, seed].map(String));
  assert.equal(shown.command, `sixmaze ${width} ${height} ${seed}`);
  assert.equal(shown.search, `?w=${width}&h=${height}&seed=${seed}`);
  assert.match(shown.status, /^exit status 0 /);
  await assertPicture(nativeOutput(width, height, seed), on);
  await assertText(nativeOutput(width, height, seed), on);
}

test('runs never cross: a request during a 2047 x 2047 run wins, and back and forward restore mazes', async (t) => {
  const on = await openPage(session.browser, session.url, '?w=80&h=24&seed=2');
  t.after(() => on.context().close());
  const startLarge = async () => {
    await on.fill('#width', '2047');
    await on.fill('#height', '2047');
    await on.fill('#seed', '5');
    await on.click('#run');
    await on.waitForFunction(() => document.body.dataset.state === 'running');
  };
  // Starts a run and waits until it waits to be decoded (the terminal's write count reaches `writes`).
  const runWaiting = async (width, height, seed, writes) => {
    await on.fill('#width', String(width));
    await on.fill('#height', String(height));
    await on.fill('#seed', String(seed));
    await on.click('#run');
    await on.waitForFunction((count) => window.writes >= count, writes);
  };
  await t.test('another run', async () => {
    await startLarge();
    await on.fill('#width', '81');
    await on.fill('#height', '25');
    await on.fill('#seed', '9');
    await expectRun(on);
    await on.press('#seed', 'Enter');
    await settled(on);
    await assertShows(on, [81, 25, 9]);
  });
  await t.test('a run whose output comes while the one before it waits for the decoder', async () => {
    // The decoder is held on a sequence whose handler answers when released,
    // and the terminal's writes are counted: each run writes once to wait its turn.
    const writes = await on.evaluate(() => {
      const { terminal } = window.sixmaze;
      const held = new Promise((resolve) => (window.releaseDecoder = () => resolve(true)));
      terminal.parser.registerCsiHandler({ final: 'z' }, () => held);
      const write = terminal.write.bind(terminal);
      window.writes = 0;
      terminal.write = (data, callback) => {
        ++window.writes;
        write(data, callback);
      };
      terminal.write('\x1b[z');
      return window.writes;
    });
    await runWaiting(300, 200, 77, writes + 1);
    await runWaiting(81, 25, 9, writes + 2);
    await expectRun(on);
    await on.evaluate(() => window.releaseDecoder());
    await settled(on);
    await assertShows(on, [81, 25, 9]);
  });
  await t.test('new seed', async () => {
    await startLarge();
    await on.fill('#width', '80');
    await on.fill('#height', '24');
    await expectRun(on);
    await on.click('#new-seed');
    await settled(on);
    const seed = await on.inputValue('#seed');
    assert.notEqual(seed, '5');
    await assertShows(on, [80, 24, seed]);
  });
  await t.test('back and forward', async () => {
    await runCase(on, 90, 30, 4);
    await expectRun(on);
    await on.goBack();
    await settled(on);
    const seed = (await shownRun(on)).fields[2];
    await assertShows(on, [80, 24, seed]);
    await expectRun(on);
    await on.goForward();
    await settled(on);
    await assertShows(on, [90, 30, 4]);
  });
});

test('a failure ends in a message and an enabled "run", and the next run works', async (t) => {
  const missing = { status: 404, body: 'missing' };
  // A module that compiles but is not the one the glue was built with.
  const otherModule = { contentType: 'application/wasm', body: Buffer.from('0061736d01000000', 'hex') };
  for (const [name, file, answer, message] of [
    ['worker.js missing', 'worker.js', missing, /the run failed: /],
    ['sixmaze.js missing', 'sixmaze.js', missing, /the run failed: /],
    ['sixmaze.wasm missing', 'sixmaze.wasm', missing, /the run failed: .*sixmaze\.wasm could not be loaded \(HTTP 404\)/],
    ['sixmaze.wasm of another build', 'sixmaze.wasm', otherModule, /the run failed: sixmaze\.wasm could not be started: /],
  ]) {
    await t.test(name, async () => {
      const context = await newContext(session.browser);
      t.after(() => context.close());
      const on = await context.newPage();
      await on.route(`**/${file}`, (route) => route.fulfill(answer));
      await on.goto(`${session.url}?w=80&h=24&seed=2`);
      await settled(on);
      assert.match(await on.textContent('#status'), message);
      assert.equal(await on.isEnabled('#run'), true);
      await on.unroute(`**/${file}`);
      await expectRun(on);
      await on.click('#run');
      await settled(on);
      await assertShows(on, [80, 24, 2]);
    });
  }
  await t.test('a run that prints nothing (no memory to be had) leaves no blank page behind', async () => {
    const context = await newContext(session.browser);
    t.after(() => context.close());
    const on = await context.newPage();
    // The worker's answer for a run whose allocations failed: status 1, nothing printed.
    const empty = '{ lineStarts: new Uint32Array(0), widest: 0, widestShown: 0, map: { pixels: new Uint32Array(1), width: 0, height: 0 }, picture: null }';
    await on.route('**/worker.js', (route) =>
      route.fulfill({
        contentType: 'text/javascript',
        body: `self.onmessage = ({ data }) => self.postMessage({ id: data.id, status: 1, output: new Uint8Array(0), errors: '', runMs: 0, shape: ${empty} });`,
      }),
    );
    await on.goto(`${session.url}?w=80&h=24&seed=2`);
    await settled(on);
    assert.equal(await on.textContent('#status'), 'exit status 1 · run 0.0 ms\nnothing printed (memory could not be had)');
    assert.equal(await on.getAttribute('#download-raw', 'aria-disabled'), 'true');
  });
  await t.test('a decoder that never becomes ready', async () => {
    const context = await newContext(session.browser);
    t.after(() => context.close());
    const on = await context.newPage();
    await on.addInitScript(() => {
      WebAssembly.instantiate = () => new Promise(() => {});
    });
    await on.goto(`${session.url}?w=80&h=24&seed=2`);
    await settled(on);
    assert.match(await on.textContent('#status'), /the sixel decoder did not become ready within \d+ s/);
    assert.equal(await on.isEnabled('#run'), true);
  });
});

test('the keyboard: Tab reaches every control in order and leaves every panel; copy buttons copy; every request is answered from the page\'s folder', async () => {
  const context = await newContext(session.browser, { permissions: ['clipboard-read', 'clipboard-write'] });
  const on = await context.newPage();
  const strays = [];
  on.on('request', (request) => {
    if (!/^(blob|data):/.test(request.url()) && !request.url().startsWith(session.url)) strays.push(request.url());
  });
  on.on('response', (response) => {
    if (response.status() >= 400) strays.push(`${response.status()} ${response.url()}`);
  });
  await on.goto(`${session.url}?w=80&h=24&seed=2`);
  await settled(on);
  await on.waitForSelector('#download-png[href]');
  assert.deepEqual(strays, []);
  assert.equal(await on.evaluate(async () => (await fetch(document.querySelector('link[rel=icon]').href)).status), 200);
  const order = [];
  for (let step = 0; step < 20; ++step) {
    await on.keyboard.press('Tab');
    const focused = await on.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);
    if (focused === 'BODY' || order.includes(focused)) break;
    order.push(focused);
  }
  assert.deepEqual(order, [
    'width', 'height', 'seed', 'run', 'new-seed', 'copy-command', 'copy-link', 'download-raw', 'download-png',
    'picture-out', 'picture-in', 'picture-fit', 'picture-one', 'picture-frame', 'text-view', 'text-zoom', 'text-frame',
  ]);
  await on.focus('#picture-frame');
  assert.notEqual(await on.evaluate(() => getComputedStyle(document.activeElement).outlineStyle), 'none', 'no visible focus');
  await on.click('#copy-command');
  await on.waitForFunction(() => document.getElementById('copied').textContent !== '');
  assert.equal(await on.evaluate(() => navigator.clipboard.readText()), 'sixmaze 80 24 2');
  await on.click('#copy-link');
  await on.waitForFunction(() => document.getElementById('copied').textContent.startsWith('link'));
  assert.equal(await on.evaluate(() => navigator.clipboard.readText()), `${session.url}?w=80&h=24&seed=2`);
  await context.close();
});

test('the address: defaults for what it leaves out, long arguments as typed, too long ones refused', async (t) => {
  const long = `${'0'.repeat(4095)}7`;
  for (const [query, command, status] of [
    ['', 'sixmaze 120 40 2026', /^exit status 0 /],
    ['?seed=5', 'sixmaze 120 40 5', /^exit status 0 /],
    ['?w=80&h=24&seed=%24(id)', "sixmaze 80 24 '$(id)'", /^exit status 0 /],
    [`?w=80&h=24&seed=${long}`, `sixmaze 80 24 ${long}`, /^exit status 0 /],
    [`?w=80&h=24&seed=${long}1`, `sixmaze 80 24 ${long}1`, /^not run: the seed is longer than 4096 characters$/],
  ]) {
    await t.test(query.slice(0, 40) || 'no query', async () => {
      const on = await openPage(session.browser, session.url, query);
      t.after(() => on.context().close());
      assert.equal(await on.textContent('#command'), command);
      assert.match(await on.textContent('#status'), status);
      const args = new URLSearchParams(new URL(on.url()).search);
      if (status.source.startsWith('^exit')) {
        await assertPicture(nativeOutput(args.get('w'), args.get('h'), args.get('seed')), on);
      } else {
        assert.equal(await on.getAttribute('#seed', 'aria-invalid'), 'true');
        assert.equal(await on.inputValue('#seed'), `${long}1`);
      }
    });
  }
  await t.test('a run is one history entry, and a reload brings it back', async () => {
    const on = await openPage(session.browser, session.url, '?w=300&h=200&seed=77');
    t.after(() => on.context().close());
    await runCase(on, 81, 25, 3);
    await expectRun(on);
    await on.reload();
    await settled(on);
    await assertShows(on, [81, 25, 3]);
  });
});

test('on a phone: the readings one above the other, touch-sized controls, text of 16 px; the dark scheme followed', async () => {
  const phone = await openPage(session.browser, session.url, '?w=80&h=24&seed=2', { width: 390, height: 844 }, {
    deviceScaleFactor: 3,
    isMobile: true,
    hasTouch: true,
    colorScheme: 'dark',
  });
  const layout = await phone.evaluate(() => {
    const box = (id) => document.getElementById(id).getBoundingClientRect();
    const controls = [...document.querySelectorAll('input, select, button')].map((control) => ({
      id: control.id,
      height: control.getBoundingClientRect().height,
      font: parseFloat(getComputedStyle(control).fontSize),
    }));
    return {
      stacked: box('text-frame').top >= box('picture-frame').bottom,
      fits: box('picture-frame').right <= innerWidth,
      controls,
      background: getComputedStyle(document.body).backgroundColor,
    };
  });
  assert.ok(layout.stacked && layout.fits, 'the panels are not one above the other within the screen');
  for (const { id, height, font } of layout.controls) assert.ok(height >= 44 && font >= 16, `${id}: ${height} px tall, text ${font} px`);
  assert.equal(layout.background, 'rgb(27, 27, 29)');
  await phone.tap('#picture-frame');
  assert.match(await phone.textContent('#link'), /^pixel \d+, \d+: /);
  await phone.context().close();
});
