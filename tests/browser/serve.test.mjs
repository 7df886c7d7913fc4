// The page's file server: the types the browser insists on, and nothing outside its folder, not
// even through a link.
import assert from "node:assert/strict";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { serve } from "./serve.mjs";

// A raw request, so that paths reach the server exactly as written (no client normalises them).
function get(port, target, method = "GET") {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, "127.0.0.1", () =>
      socket.write(`${method} ${target} HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n`),
    );
    const chunks = [];
    socket.on("data", (chunk) => chunks.push(chunk));
    socket.on("error", reject);
    socket.on("end", () => {
      const text = Buffer.concat(chunks).toString("latin1");
      const [head, ...rest] = text.split("\r\n\r\n");
      const [status, ...lines] = head.split("\r\n");
      const headers = Object.fromEntries(
        lines.map((line) => [
          line.slice(0, line.indexOf(":")).toLowerCase(),
          line.slice(line.indexOf(":") + 1).trim(),
        ]),
      );
      resolve({ status: Number(status.split(" ")[1]), headers, body: rest.join("\r\n\r\n") });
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
      assert.equal(response.headers["cache-control"], "no-store", target);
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
