// The page's file server: the types the browser insists on, nothing outside its folder, not
// even through a link, each file's compressed copy to a browser that takes it, and a 304 for a
// copy the browser has.
import assert from "node:assert/strict";
import crypto from "node:crypto";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import zlib from "node:zlib";

import { serve } from "./serve.mjs";

// A raw request, so that paths reach the server exactly as written (no client normalises them),
// with the headers given; the body as bytes in raw, and as text.
function get(port, target, method = "GET", headers = {}) {
  return new Promise((resolve, reject) => {
    const lines = Object.entries(headers).map(([name, value]) => `${name}: ${value}\r\n`);
    const socket = net.connect(port, "127.0.0.1", () =>
      socket.write(
        `${method} ${target} HTTP/1.1\r\nHost: localhost\r\n${lines.join("")}` +
          "Connection: close\r\n\r\n",
      ),
    );
    const chunks = [];
    socket.on("data", (chunk) => chunks.push(chunk));
    socket.on("error", reject);
    socket.on("end", () => {
      const all = Buffer.concat(chunks);
      const end = all.indexOf("\r\n\r\n");
      const [status, ...lines] = all.subarray(0, end).toString("latin1").split("\r\n");
      const headers = Object.fromEntries(
        lines.map((line) => [
          line.slice(0, line.indexOf(":")).toLowerCase(),
          line.slice(line.indexOf(":") + 1).trim(),
        ]),
      );
      const raw = all.subarray(end + 4);
      resolve({ status: Number(status.split(" ")[1]), headers, raw, body: raw.toString("latin1") });
    });
  });
}

describe("the page's file server", () => {
  let dir;
  let server;

  before(async () => {
    const top = fs.mkdtempSync(path.join(os.tmpdir(), "manafall-serve-"));
    dir = path.join(top, "page");
    fs.mkdirSync(path.join(dir, "sub"), { recursive: true });
    fs.writeFileSync(path.join(dir, "index.html"), "<p>page</p>");
    fs.writeFileSync(path.join(dir, "manafall.wasm"), Buffer.from([0, 0x61, 0x73, 0x6d]));
    fs.writeFileSync(path.join(dir, "manafall.data"), "data");
    fs.writeFileSync(path.join(dir, "manafall.js"), "1;");
    fs.writeFileSync(path.join(dir, "sub", "index.html"), "<p>sub</p>");
    // Beside the served folder, with a name that starts like it.
    fs.writeFileSync(path.join(top, "secret.txt"), "secret");
    fs.mkdirSync(path.join(top, "page-other"));
    fs.writeFileSync(path.join(top, "page-other", "secret.txt"), "secret");
    // Links: out of the folder (refused), and within it (served).
    fs.symlinkSync(path.join(top, "secret.txt"), path.join(dir, "out.txt"));
    fs.symlinkSync("../page-other", path.join(dir, "outside"));
    fs.symlinkSync("manafall.js", path.join(dir, "also.js"));
    server = await serve(dir);
  });

  after(async () => {
    await server.close();
    fs.rmSync(path.dirname(dir), { recursive: true, force: true });
  });

  test("serves each file with its type, and a folder's index.html", async () => {
    const cases = [
      ["/", "text/html; charset=utf-8", "<p>page</p>"],
      ["/index.html?reload=1", "text/html; charset=utf-8", "<p>page</p>"],
      ["/manafall.wasm", "application/wasm", "\0asm"],
      ["/manafall.data", "application/octet-stream", "data"],
      ["/manafall.js", "text/javascript; charset=utf-8", "1;"],
      ["/sub/", "text/html; charset=utf-8", "<p>sub</p>"],
      ["/%73ub/index.html", "text/html; charset=utf-8", "<p>sub</p>"],
      ["/also.js", "text/javascript; charset=utf-8", "1;"],
    ];
    for (const [target, type, body] of cases) {
      const response = await get(server.port, target);
      assert.equal(response.status, 200, target);
      assert.equal(response.headers["content-type"], type, target);
      assert.equal(response.body, body, target);
      assert.equal(response.headers["cache-control"], "no-cache", target);
    }
    const head = await get(server.port, "/manafall.wasm", "HEAD");
    assert.equal(head.status, 200);
    assert.equal(head.headers["content-length"], "4");
    assert.equal(head.body, "");
  });

  test("refuses paths outside its folder, missing files and other methods", async () => {
    const outside = [
      "/../secret.txt",
      "/sub/../../secret.txt",
      "/%2e%2e/secret.txt",
      "/..%2fsecret.txt",
      "/sub%2f..%2f..%2fsecret.txt",
      "/../page-other/secret.txt",
      "/%2e%2e%2fpage-other%2fsecret.txt",
      "/out.txt",
      "/outside/secret.txt",
    ];
    for (const target of outside) {
      const response = await get(server.port, target);
      assert.ok([400, 404].includes(response.status), `${target}: ${response.status}`);
      assert.doesNotMatch(response.body, /secret/, target);
    }
    for (const [target, status] of [
      ["/missing.js", 404],
      ["/%E0%A4%A", 400],
      ["/index.html%00", 400],
    ])
      assert.equal((await get(server.port, target)).status, status, target);
    const post = await get(server.port, "/", "POST");
    assert.equal(post.status, 405);
    assert.equal(post.headers.allow, "GET, HEAD");
  });
});

describe("the file server in a built page's folder", () => {
  let dir;
  let server;

  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), "manafall-serve-build-"));
    const page = { "index.html": "<p>page</p>", "manafall.js": "1;", "sw.js": "2;" };
    const build = { "CMakeCache.txt": "cache", "compile_commands.json": "[]", "build.ninja": "" };
    for (const [name, text] of Object.entries({ ...page, ...build }))
      fs.writeFileSync(path.join(dir, name), text);
    const listed = { "index.html": {}, "manafall.js": {} };
    fs.writeFileSync(path.join(dir, "files.json"), JSON.stringify({ files: listed }));
    server = await serve(dir);
  });

  after(async () => {
    await server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  test("serves the page's files and none of the build's", async () => {
    for (const [target, status] of [
      ["/", 200],
      ["/manafall.js", 200],
      ["/files.json", 200],
      ["/sw.js", 200],
      ["/CMakeCache.txt", 404],
      ["/compile_commands.json", 404],
      ["/build.ninja", 404],
    ])
      assert.equal((await get(server.port, target)).status, status, target);
  });
});

describe("the file server's encodings and revalidation", () => {
  let dir;
  let server;
  const text = "manafall ".repeat(200);
  const sum = crypto.createHash("sha256").update(text).digest("hex");

  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), "manafall-serve-encoded-"));
    const write = (name, bytes) => fs.writeFileSync(path.join(dir, name), bytes);
    write("page.js", text);
    write("page.js.br", zlib.brotliCompressSync(text));
    write("page.js.gz", zlib.gzipSync(text));
    // A copy left from an earlier build: older than its file, so not the file's.
    write("old.js", text);
    write("old.js.gz", zlib.gzipSync("an earlier build's"));
    const past = new Date(Date.now() - 60000);
    fs.utimesSync(path.join(dir, "old.js.gz"), past, past);
    write("plain.txt", text);
    // Beside a file the page does not list, a copy is no way in.
    write("CMakeCache.txt", "cache");
    write("CMakeCache.txt.gz", zlib.gzipSync("cache"));
    const listed = { "page.js": {}, "old.js": {}, "plain.txt": {} };
    write("files.json", JSON.stringify({ files: listed }));
    server = await serve(dir);
  });

  after(async () => {
    await server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  const decode = { br: zlib.brotliDecompressSync, gzip: zlib.gunzipSync, "": (b) => b };

  test("sends the copy of the best encoding the browser takes, and says so", async () => {
    const cases = [
      ["gzip, deflate, br, zstd", "br"],
      ["gzip, deflate", "gzip"],
      ["br;q=0, gzip", "gzip"],
      ["gzip;q=0.5, br;q=0", "gzip"],
      ["*", "br"],
      ["*;q=0", ""],
      ["identity", ""],
      ["", ""],
      [null, ""],
    ];
    for (const [accept, encoding] of cases) {
      const headers = accept === null ? {} : { "Accept-Encoding": accept };
      const response = await get(server.port, "/page.js", "GET", headers);
      const what = `Accept-Encoding: ${accept}`;
      assert.equal(response.status, 200, what);
      assert.equal(response.headers["content-encoding"], encoding || undefined, what);
      assert.equal(response.headers["content-type"], "text/javascript; charset=utf-8", what);
      assert.equal(response.headers.vary, "Accept-Encoding", what);
      assert.equal(Number(response.headers["content-length"]), response.raw.length, what);
      assert.equal(decode[encoding](response.raw).toString(), text, what);
      assert.equal(response.headers.etag, `"${sum}${encoding ? "-" + encoding : ""}"`, what);
    }
  });

  test("sends the file itself where its copy is older or there is none", async () => {
    for (const target of ["/old.js", "/plain.txt"]) {
      const response = await get(server.port, target, "GET", { "Accept-Encoding": "gzip, br" });
      assert.equal(response.headers["content-encoding"], undefined, target);
      assert.equal(response.body, text, target);
    }
    for (const target of ["/CMakeCache.txt", "/page.js.br", "/CMakeCache.txt.gz"])
      assert.equal(
        (await get(server.port, target, "GET", { "Accept-Encoding": "gzip" })).status,
        404,
        target,
      );
  });

  test("answers a browser's own copy with a 304 and no body, another with the file", async () => {
    const br = { "Accept-Encoding": "br" };
    const first = await get(server.port, "/page.js", "GET", br);
    const tag = first.headers.etag;
    const cases = [
      [tag, br, 304],
      [`W/${tag}`, br, 304],
      [`"other", ${tag}`, br, 304],
      ["*", br, 304],
      ['"other"', br, 200],
      // The same file in another encoding is another body, with another tag.
      [tag, { "Accept-Encoding": "gzip" }, 200],
      [tag, {}, 200],
    ];
    for (const [match, headers, status] of cases) {
      const response = await get(server.port, "/page.js", "GET", {
        ...headers,
        "If-None-Match": match,
      });
      const what = `If-None-Match: ${match}, ${JSON.stringify(headers)}`;
      assert.equal(response.status, status, what);
      if (status === 304) {
        assert.equal(response.raw.length, 0, what);
        assert.equal(response.headers.etag, tag, what);
        assert.equal(response.headers["cache-control"], "no-cache", what);
      } else
        assert.equal(
          decode[response.headers["content-encoding"] ?? ""](response.raw).toString(),
          text,
          what,
        );
    }
  });

  test("tags a changed file anew", async () => {
    const file = path.join(dir, "plain.txt");
    const before = (await get(server.port, "/plain.txt")).headers.etag;
    fs.writeFileSync(file, text + "!");
    try {
      const changed = await get(server.port, "/plain.txt", "GET", { "If-None-Match": before });
      assert.equal(changed.status, 200);
      assert.notEqual(changed.headers.etag, before);
      assert.equal(changed.body, text + "!");
    } finally {
      fs.writeFileSync(file, text);
    }
  });
});
