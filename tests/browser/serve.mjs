// A small static file server for the web page (build-web/), on the loopback address only, as a
// common static host serves it: a file's compressed copy beside it (NAME.br, NAME.gz, as the
// build writes them) where the browser takes that encoding, and each answer tagged with its
// checksum (ETag), so that a browser revalidates its copy with a 304 and no body.
// `node serve.mjs DIR [PORT]` serves DIR until stopped; the browser test imports serve().
import crypto from "node:crypto";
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
// service worker. Read again whenever files.json changes, so that a rebuild while serving is seen.
const listings = new Map();
function servedHere(root, file) {
  const record = path.join(root, "files.json");
  let stat;
  try {
    stat = fs.statSync(record);
  } catch (error) {
    return error.code === "ENOENT"; // a plain folder: all of it
  }
  const version = `${stat.size} ${stat.mtimeMs} ${stat.ino}`;
  let listing = listings.get(record);
  if (listing?.version !== version) {
    let listed = null;
    try {
      listed = JSON.parse(fs.readFileSync(record, "utf8")).files;
    } catch {
      // a damaged record lists nothing
    }
    listing = { version, listed };
    listings.set(record, listing);
  }
  const name = path.relative(root, file).split(path.sep).join("/");
  return name === "files.json" || name === "sw.js" || Object.hasOwn(listing.listed ?? {}, name);
}

// The encodings beside a file, best first, as the browser's Accept-Encoding takes them: one
// named with a q of 0 (or none named, where * has a q of 0) is refused.
const encodings = [
  { name: "br", ending: ".br" },
  { name: "gzip", ending: ".gz" },
];
export function acceptedEncodings(header = "") {
  const q = new Map();
  for (const part of header.split(",")) {
    const [coding, ...params] = part.trim().toLowerCase().split(";");
    if (!coding) continue;
    const weight = params.map((p) => p.trim()).find((p) => p.startsWith("q="));
    q.set(coding, weight ? Number(weight.slice(2)) : 1);
  }
  return encodings.filter(({ name }) => (q.get(name) ?? q.get("*") ?? 0) > 0);
}

// A file's SHA-256, kept while the file stays as it is.
const sums = new Map();
function checksum(file, stat) {
  const known = sums.get(file);
  const version = `${stat.size} ${stat.mtimeMs} ${stat.ino}`;
  if (known?.version === version) return known.sum;
  const sum = crypto.createHash("sha256").update(fs.readFileSync(file)).digest("hex");
  sums.set(file, { version, sum });
  return sum;
}

// The compressed copy of file to send, or null for the file itself: the first encoding taken
// whose copy is a file in root no older than the file (a copy left from an earlier build is not
// the file's).
function compressedCopy(root, file, stat, accepted) {
  for (const encoding of accepted) {
    const copy = file + encoding.ending;
    try {
      const copyStat = fs.statSync(copy);
      if (copyStat.isFile() && copyStat.mtimeMs >= stat.mtimeMs && inside(root, copy))
        return { ...encoding, file: copy, stat: copyStat };
    } catch {
      // none of this encoding
    }
  }
  return null;
}

// Whether an If-None-Match names etag (or is *).
function matches(header, etag) {
  if (!header) return false;
  return header.split(",").some((tag) => {
    const t = tag.trim();
    return t === "*" || t.replace(/^W\//, "") === etag;
  });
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
  const copy = compressedCopy(
    root,
    file,
    stat,
    acceptedEncodings(request.headers["accept-encoding"]),
  );
  const sent = copy ?? { file, stat };
  // The tag is the file's checksum, told apart for each encoding as each is another body.
  const etag = `"${checksum(file, stat)}${copy ? "-" + copy.name : ""}"`;
  const headers = {
    "Content-Type": types[path.extname(file).toLowerCase()] ?? "application/octet-stream",
    ETag: etag,
    // Kept, but asked about again before each use: a rebuilt page is seen at once, and an
    // unchanged file costs a 304 with no body.
    "Cache-Control": "no-cache",
    Vary: "Accept-Encoding",
  };
  for (const [name, value] of Object.entries(headers)) response.setHeader(name, value);
  if (matches(request.headers["if-none-match"], etag)) {
    response.writeHead(304);
    return response.end();
  }
  if (copy) response.setHeader("Content-Encoding", copy.name);
  response.setHeader("Content-Length", sent.stat.size);
  response.writeHead(200);
  if (request.method === "HEAD") return response.end();
  // A page's file is small: read whole, it goes out at once.
  if (sent.stat.size <= 1 << 20) {
    let bytes;
    try {
      bytes = fs.readFileSync(sent.file);
    } catch {
      return response.destroy();
    }
    return response.end(bytes);
  }
  const stream = fs.createReadStream(sent.file);
  stream.on("error", () => response.destroy());
  stream.pipe(response);
}

// Serves root on 127.0.0.1; port 0 takes a free one. Resolves to { url, close() }. For tests:
// answers, paths answered by a function (request, response) of their own instead of a file;
// answered, called with { method, path, status, encoding } of each answer once it is sent.
export function serve(root, port = 0, answers = {}, answered = null) {
  const absolute = path.resolve(root);
  const server = http.createServer((request, response) => {
    if (answered)
      response.on("finish", () =>
        answered({
          method: request.method,
          path: new URL(request.url, "http://localhost").pathname,
          status: response.statusCode,
          encoding: response.getHeader("Content-Encoding") ?? "",
        }),
      );
    handle(absolute, answers, request, response);
  });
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
