// The local server hands out the files of its folder and nothing else, and a
// malformed address gets an error, not a crash of the server.
// Usage: node serve.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, writeFileSync, rmSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { serve } from '../serve.mjs';

// The status of GET `path`, sent as written (no normalisation of "..").
function status(url, path) {
  return new Promise((done, fail) => {
    const { hostname, port } = new URL(url);
    request({ hostname, port, path, method: 'GET' }, (response) => {
      response.resume();
      done(response.statusCode);
    })
      .on('error', fail)
      .end();
  });
}

test('serves its folder only', async (t) => {
  const top = mkdtempSync(join(tmpdir(), 'sixmaze-serve-'));
  const site = join(top, 'site');
  mkdirSync(site);
  writeFileSync(join(site, 'index.html'), '<p>page</p>');
  writeFileSync(join(site, 'notes.txt'), 'not a page file');
  writeFileSync(join(top, 'secret.html'), 'outside');
  const { server, url } = await serve(site);
  t.after(() => {
    server.close();
    rmSync(top, { recursive: true, force: true });
  });
  for (const [path, expected] of [
    ['/', 200],
    ['/index.html', 200],
    ['/missing.html', 404],
    ['/notes.txt', 404],
    ['/../secret.html', 404],
    ['/%2e%2e/secret.html', 404],
    ['/%E0%A4%A', 400],
    ['/', 200],
  ]) {
    assert.equal(await status(url, path), expected, path);
  }
});
