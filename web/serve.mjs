// Serves a built page folder on 127.0.0.1, read-only: regular files whose
// real path lies inside that folder, nothing else (no symlink out of it). GET
// and HEAD only; validators (ETag, Last-Modified) let a reload revalidate
// instead of fetching every file again. As a script:
//   node serve.mjs FOLDER [PORT]   (0: any free port); prints the address.
import { createServer } from 'node:http';
import { realpathSync } from 'node:fs';
import { realpath, stat, readFile } from 'node:fs/promises';
import { extname, join, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};
const ALLOW = 'GET, HEAD';

// The file that `path` names inside `root`, with its stat, or null.
async function fileIn(root, path) {
  if (path.includes('\0')) return null;
  try {
    const real = await realpath(join(root, path.endsWith('/') ? `${path}index.html` : path));
    if (!real.startsWith(root + sep) || !TYPES[extname(real)]) return null;
    const info = await stat(real);
    return info.isFile() ? { real, info } : null;
  } catch {
    return null;
  }
}

const isFresh = (request, etag, modified) => {
  const match = request.headers['if-none-match'];
  if (match !== undefined) return match.split(',').some((tag) => tag.trim() === etag);
  const since = Date.parse(request.headers['if-modified-since'] ?? '');
  return !Number.isNaN(since) && Math.floor(modified / 1000) * 1000 <= since;
};

async function answer(root, request, response) {
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    response.writeHead(405, { allow: ALLOW }).end();
    return;
  }
  let path;
  try {
    path = decodeURIComponent(new URL(request.url, 'http://host').pathname);
  } catch {
    response.writeHead(400).end();  // a malformed address, never a crash of the server
    return;
  }
  const file = await fileIn(root, path);
  if (!file) {
    response.writeHead(404).end();
    return;
  }
  const { real, info } = file;
  const etag = `"${info.size.toString(36)}-${Math.floor(info.mtimeMs).toString(36)}"`;
  const headers = {
    'content-type': TYPES[extname(real)],
    'cache-control': 'no-cache',
    etag,
    'last-modified': new Date(info.mtimeMs).toUTCString(),
  };
  if (isFresh(request, etag, info.mtimeMs)) {
    response.writeHead(304, headers).end();
    return;
  }
  const body = request.method === 'HEAD' ? null : await readFile(real);
  response.writeHead(200, { ...headers, 'content-length': info.size }).end(body ?? undefined);
}

// Resolves to { server, url } once listening; rejects with the listen error.
export function serve(folder, port = 0) {
  const root = realpathSync(folder);
  const server = createServer((request, response) => {
    answer(root, request, response).catch(() => {
      if (!response.headersSent) response.writeHead(500);
      response.end();
    });
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => done({ server, url: `http://127.0.0.1:${server.address().port}/` }));
  });
}

// The listen failure in one line.
function portProblem(error, port) {
  if (error.code === 'EADDRINUSE') return `port ${port} is in use (try another: scripts/serve-web PORT)`;
  if (error.code === 'EACCES') return `port ${port} needs privileges (try one above 1023)`;
  return `cannot listen on port ${port}: ${error.message}`;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [folder, portText = '8080'] = process.argv.slice(2);
  const port = Number(portText);
  if (!folder || !/^\d+$/.test(portText) || port > 65535) {
    console.error('usage: node serve.mjs FOLDER [PORT]   (PORT 0 to 65535)');
    process.exit(2);
  }
  try {
    const { url } = await serve(folder, port);
    console.log(`sixmaze page: ${url}  (Ctrl-C stops)`);
  } catch (error) {
    console.error(`serve-web: ${error.code === 'ENOENT' ? `no folder ${folder}` : portProblem(error, port)}`);
    process.exit(1);
  }
}
