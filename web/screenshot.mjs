// Saves a screenshot of the page as headless Chromium shows it.
// Usage: node screenshot.mjs SITE_DIR OUTPUT.png QUERY
import { openBrowser, openPage } from './tests/browser-kit.mjs';

const [site, output, query] = process.argv.slice(2);
if (!site || !output || !query) {
  console.error('usage: node screenshot.mjs SITE_DIR OUTPUT.png QUERY');
  process.exit(2);
}
const { browser, url, close } = await openBrowser(site);
const page = await openPage(browser, url, query, { width: 1000, height: 680 });
// Run timings differ from one run to the next; the picture says the same.
await page.evaluate(() => {
  const status = document.getElementById('status');
  status.textContent = status.textContent.replace(/ · run .*/, '');
});
await page.screenshot({ path: output });
await close();
console.log(`screenshot: wrote ${output} of the page at ${query}`);
