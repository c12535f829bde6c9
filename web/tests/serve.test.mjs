// The local server hands out the regular files of its folder and nothing
// else (no symlink out of it), answers GET and HEAD only, revalidates with
// its validators, a malformed address gets an error instead of a crash, and a
// port it cannot have is one line and a non-zero status.
// Usage: node serve.test.mjs
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, rmSync, symlinkSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve } from '../serve.mjs';

const top = mkdtempSync(join(tmpdir(), 'sixmaze-serve-'));
const site = join(top, 'site');
let server;
let url;

before(async () => {
  mkdirSync(site);
  mkdirSync(join(top, 'outside'));
  writeFileSync(join(site, 'index.html'), '<p>page</p>');
  writeFileSync(join(site, 'notes.txt'), 'not a page file');
  writeFileSync(join(top, 'secret.html'), 'outside');
  writeFileSync(join(top, 'outside', 'index.html'), 'outside');
  symlinkSync(join(top, 'secret.html'), join(site, 'linked.html'));
  symlinkSync(join(top, 'outside'), join(site, 'linked-folder'));
  symlinkSync(join(site, 'index.html'), join(site, 'inside.html'));
  mkdirSync(join(site, 'folder.html'));
  ({ server, url } = await serve(site));
});
after(() => {
  server?.close();
  rmSync(top, { recursive: true, force: true });
});

// The answer to `method` `path`, sent as written (no normalisation of "..").
function ask(path, method = 'GET', headers = {}) {
  return new Promise((done, fail) => {
    const { hostname, port } = new URL(url);
    request({ hostname, port, path, method, headers }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => done({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks).toString() }));
    })
      .on('error', fail)
      .end();
  });
}

test('serves its folder only', async () => {
  for (const [path, expected] of [
    ['/', 200],
    ['/index.html', 200],
    ['/inside.html', 200],
    ['/missing.html', 404],
    ['/notes.txt', 404],
    ['/folder.html', 404],
    ['/../secret.html', 404],
    ['/%2e%2e/secret.html', 404],
    ['/linked.html', 404],
    ['/linked-folder/', 404],
    ['/linked-folder/index.html', 404],
    ['/index.html%00.js', 404],
    ['/%E0%A4%A', 400],
    ['/', 200],
  ]) {
    assert.equal((await ask(path)).status, expected, path);
  }
});

test('HEAD as GET without the body; other methods 405 with Allow', async () => {
  const got = await ask('/index.html');
  const head = await ask('/index.html', 'HEAD');
  assert.equal(head.status, 200);
  assert.equal(head.body, '');
  assert.equal(head.headers['content-length'], String(got.body.length));
  assert.equal(head.headers.etag, got.headers.etag);
  for (const method of ['POST', 'PUT', 'DELETE', 'OPTIONS']) {
    const refused = await ask('/index.html', method);
    assert.equal(refused.status, 405, method);
    assert.equal(refused.headers.allow, 'GET, HEAD', method);
  }
});

test('a reload with the validators gets 304 without the body', async () => {
  const first = await ask('/index.html');
  assert.ok(first.headers.etag && first.headers['last-modified']);
  for (const headers of [{ 'if-none-match': first.headers.etag }, { 'if-modified-since': first.headers['last-modified'] }]) {
    const again = await ask('/index.html', 'GET', headers);
    assert.equal(again.status, 304, JSON.stringify(headers));
    assert.equal(again.body, '');
  }
  assert.equal((await ask('/index.html', 'GET', { 'if-none-match': '"other"' })).status, 200);
});

test('a port in use or out of range: one line and a non-zero status', () => {
  const script = fileURLToPath(new URL('../serve.mjs', import.meta.url));
  for (const [port, status, line] of [
    [new URL(url).port, 1, /^serve-web: port \d+ is in use/],
    ['70000', 2, /^usage: /],
    ['eighty', 2, /^usage: /],
  ]) {
    const run = spawnSync(process.execPath, [script, site, port], { encoding: 'utf8' });
    assert.equal(run.status, status, port);
    assert.match(run.stderr, line);
    assert.equal(run.stderr.trimEnd().split('\n').length, 1, run.stderr);
  }
});
