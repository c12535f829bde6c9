// Saves a screenshot of the page as headless Chromium shows it after a run,
// pointing at one pixel of the picture so that the link between the two
// readings is seen: the pixel's token marked in the picture and in the map.
// Usage: node screenshot.mjs SITE_DIR OUTPUT.png QUERY X Y
import { openBrowser, openPage } from './tests/browser-kit.mjs';

const [site, output, query, x, y] = process.argv.slice(2);
if (!site || !output || !query || !x || !y) {
  console.error('usage: node screenshot.mjs SITE_DIR OUTPUT.png QUERY X Y');
  process.exit(2);
}
const { browser, url, close } = await openBrowser(site);
const page = await openPage(browser, url, query, { width: 1366, height: 768 });
await page.waitForSelector('#download-png[href]');
await page.evaluate(async (pixel) => {
  window.sixmaze.pointAtPixel(pixel);
  // Run timings differ from one run to the next; the picture says the same.
  const status = document.getElementById('status');
  status.textContent = status.textContent.replace(/ · run .*/, '');
  await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}, [Number(x), Number(y)]);
await page.screenshot({ path: output });
await close();
console.log(`screenshot: wrote ${output} of the page at ${query}, pointing at pixel ${x}, ${y}`);
