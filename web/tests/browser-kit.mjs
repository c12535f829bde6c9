// Headless Chromium (Debian's, driven by playwright-core) on the built page,
// served on 127.0.0.1: shared by the browser tests, the screenshot and the
// benchmark.
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import { serve } from '../serve.mjs';

// The system's browser: CHROMIUM if set, else `chromium` on PATH.
function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  try {
    return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  } catch {
    throw new Error('chromium not found: install Debian package chromium or set CHROMIUM');
  }
}

// Off a network, Chromium's own background services would only stall it.
const QUIET = [
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
  '--disable-quic',
];

// Resolves to { browser, url, close() } with the folder served.
export async function openBrowser(folder) {
  const { server, url } = await serve(folder);
  const browser = await chromium.launch({ executablePath: chromiumPath(), headless: true, args: QUIET, timeout: 0 });
  const close = async () => {
    await browser.close();
    server.close();
  };
  return { browser, url, close };
}

// A browser context whose waits have no time limit: a loaded machine may take
// any time to run a maze, and a page that sticks is ended by the test's own
// timeout (CTest's), after the subtests that finished have been reported.
export async function newContext(browser, options = {}) {
  const context = await browser.newContext(options);
  context.setDefaultTimeout(0);
  return context;
}

// A new page at `url` + `query`, once its first run has been shown.
export async function openPage(browser, url, query = '', viewport = { width: 1400, height: 1000 }, options = {}) {
  const context = await newContext(browser, { viewport, acceptDownloads: true, ...options });
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error(`page error: ${error.message}`));
  await page.goto(url + query);
  await settled(page);
  return page;
}

// Waits until the page has finished a run (shown or failed).
export async function settled(page) {
  await page.waitForFunction(() => ['done', 'failed'].includes(document.body.dataset.state));
}

// Marks the shown run as old, so that settled() waits for the next one.
export async function expectRun(page) {
  await page.evaluate(() => {
    document.body.dataset.state = 'submitted';
  });
}

// Fills the fields and presses "run"; resolves once the run is shown.
export async function runCase(page, width, height, seed) {
  await page.fill('#width', String(width));
  await page.fill('#height', String(height));
  await page.fill('#seed', String(seed));
  await expectRun(page);
  await page.click('#run');
  await settled(page);
}
