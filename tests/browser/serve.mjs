// A small static file server for the web page (build-web/), on the loopback address only.
// `node serve.mjs DIR [PORT]` serves DIR until stopped; the browser test imports serve().
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { fileURLToPath } from "node:url";

// The browser compiles the game only from a response typed application/wasm.
const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".webmanifest": "application/manifest+json",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
  ".png": "image/png",
  ".gif": "image/gif",
  ".ico": "image/x-icon",
  ".svg": "image/svg+xml",
  ".txt": "text/plain; charset=utf-8",
};

function reply(response, status, text) {
  response.writeHead(status, { "Content-Type": "text/plain; charset=utf-8" });
  response.end(text + "\n");
}

// The file under root that a request path names, or null when it names nothing inside root.
export function resolveRequest(root, url) {
  let pathname;
  try {
    pathname = decodeURIComponent(new URL(url, "http://localhost").pathname);
  } catch {
    return null;
  }
  if (pathname.includes("\0")) return null;
  const file = path.resolve(root, "." + path.posix.normalize(pathname));
  if (file !== root && !file.startsWith(root + path.sep)) return null;
  return file;
}

// Whether the file, links followed, still lies in root (itself with its links followed): a link
// in the folder must not serve what lies outside it.
function inside(root, file) {
  try {
    const real = fs.realpathSync(file);
    const realRoot = fs.realpathSync(root);
    return real.startsWith(realRoot + path.sep);
  } catch {
    return false;
  }
}

// A built page's folder also holds the build's own files (CMakeCache.txt, compile_commands.json,
// libraries): there only the page's files are served, the ones files.json lists, itself and the
// service worker. Read at each request, so that a rebuild while serving is seen.
function servedHere(root, file) {
  let listed;
  try {
    listed = JSON.parse(fs.readFileSync(path.join(root, "files.json"), "utf8")).files;
  } catch (error) {
    return error.code === "ENOENT"; // a plain folder: all of it
  }
  const name = path.relative(root, file).split(path.sep).join("/");
  return name === "files.json" || name === "sw.js" || Object.hasOwn(listed ?? {}, name);
}

function handle(root, answers, request, response) {
  const answer = answers[new URL(request.url, "http://localhost").pathname];
  if (answer) return answer(request, response);
  if (request.method !== "GET" && request.method !== "HEAD") {
    response.setHeader("Allow", "GET, HEAD");
    return reply(response, 405, "Only GET and HEAD are served");
  }
  let file = resolveRequest(root, request.url);
  if (!file) return reply(response, 400, "Bad path");
  let stat;
  try {
    stat = fs.statSync(file);
    if (stat.isDirectory()) {
      file = path.join(file, "index.html");
      stat = fs.statSync(file);
    }
  } catch {
    return reply(response, 404, "Not found");
  }
  if (!stat.isFile() || !inside(root, file) || !servedHere(root, file))
    return reply(response, 404, "Not found");
  response.writeHead(200, {
    "Content-Type": types[path.extname(file).toLowerCase()] ?? "application/octet-stream",
    "Content-Length": stat.size,
    // A rebuilt page is always fetched anew.
    "Cache-Control": "no-store",
  });
  if (request.method === "HEAD") return response.end();
  const stream = fs.createReadStream(file);
  stream.on("error", () => response.destroy());
  stream.pipe(response);
}

// Serves root on 127.0.0.1; port 0 takes a free one. Resolves to { url, close() }. answers, for
// tests: paths answered by a function (request, response) of their own instead of a file.
export function serve(root, port = 0, answers = {}) {
  const absolute = path.resolve(root);
  const server = http.createServer((request, response) =>
    handle(absolute, answers, request, response),
  );
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => {
      server.off("error", reject);
      const { port: bound } = server.address();
      resolve({
        url: `http://127.0.0.1:${bound}/`,
        port: bound,
        close: () =>
          new Promise((done) => {
            server.closeAllConnections();
            server.close(() => done());
          }),
      });
    });
  });
}

async function main(args) {
  if (args.length < 1 || args.length > 2 || !/^\d+$/.test(args[1] ?? "0")) {
    console.error("usage: node serve.mjs DIR [PORT]");
    process.exit(2);
  }
  const [dir, portText = "8000"] = args;
  const port = Number(portText);
  if (!fs.existsSync(path.join(dir, "index.html"))) {
    console.error(`manafall: no index.html in ${dir} (run make web first)`);
    process.exit(1);
  }
  let served;
  try {
    served = await serve(dir, port);
  } catch (error) {
    const why = error.code === "EADDRINUSE" ? `port ${port} is in use` : error.message;
    console.error(`manafall: cannot serve on port ${port}: ${why}`);
    process.exit(1);
  }
  console.log(`Manafall is served at http://localhost:${served.port}/ (Ctrl+C stops the server)`);
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url))
  await main(process.argv.slice(2));
