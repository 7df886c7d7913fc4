// The page as an app: Chromium finds it installable with its icons; after one visit it starts
// with the network off; a new build's service worker replaces the old offline copy; and a
// missing or damaged program file is named on the page, in a copy of build-web/ spoilt one way
// a case. The time an offline start takes is reported, not held to.
//
// Run: node --test tests/browser/offline.test.mjs (after make web; make test runs it).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import zlib from "node:zlib";

import * as h from "./harness.mjs";
import { serve } from "./serve.mjs";

const record = () => JSON.parse(fs.readFileSync(path.join(h.webDir, "files.json"), "utf8"));

// A fresh folder holding the page's files as the build left them: those files.json lists, it
// and the service worker. Removed by the returned function.
function copyPage() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "manafall-page-"));
  for (const name of [...Object.keys(record().files), "files.json", "sw.js"])
    fs.copyFileSync(path.join(h.webDir, name), path.join(dir, name));
  return { dir, remove: () => fs.rmSync(dir, { recursive: true, force: true }) };
}

// What the build does after it has made the page's files: files.json and sw.js made anew.
function rerecord(dir) {
  const { version, files } = JSON.parse(fs.readFileSync(path.join(dir, "files.json"), "utf8"));
  execFileSync("cmake", [
    `-DPAGE_DIR=${dir}`,
    `-DPAGE_VERSION=${version.split("-")[0]}`,
    `-DPAGE_FILES=${Object.keys(files).join(",")}`,
    "-P",
    path.join(h.repoRoot, "host/web/page_files.cmake"),
  ]);
}

// The ways a file is spoilt: gone, cut to half its size, one byte changed.
const remove = (file) => fs.rmSync(file);
const truncate = (file) => fs.truncateSync(file, Math.floor(fs.statSync(file).size / 2));
function alter(file) {
  const bytes = fs.readFileSync(file);
  bytes[bytes.length >> 1] ^= 0xff;
  fs.writeFileSync(file, bytes);
}

// Past the record's check, the compiler's: a build recorded as it is, cut short.
function truncateRecorded(file) {
  truncate(file);
  rerecord(path.dirname(file));
}

// Serves a spoilt copy of the page; resolves to { url, folder, answers, close() }, answers
// the server's answers so far ({ path, status, encoding }), close removing the copy.
async function serveCopy(spoil) {
  const copy = copyPage();
  try {
    await spoil(copy.dir);
    const answers = [];
    const served = await serve(copy.dir, 0, {}, (answer) => answers.push(answer));
    const close = async () => (await served.close(), copy.remove());
    return { url: served.url, folder: copy.dir, answers, close };
  } catch (error) {
    copy.remove();
    throw error;
  }
}

const offlineCaches = (page) =>
  page.evaluate(async () => (await caches.keys()).filter((key) => key.startsWith("manafall-")));

// Waits until the page's origin holds the offline copies named, and no other.
async function waitForCaches(page, names, timeout = 10000) {
  for (const start = Date.now(); ; await new Promise((r) => setTimeout(r, 100))) {
    const held = await offlineCaches(page);
    if (JSON.stringify(held) === JSON.stringify(names)) return;
    if (Date.now() - start > timeout)
      throw new Error(`offline copies ${JSON.stringify(held)}, not ${JSON.stringify(names)}`);
  }
}

// Waits until the service worker has the page's files and answers for the page.
async function waitForWorker(page) {
  await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, {
    timeout: 10000,
  });
}

const running = (page) =>
  h.waitInPage(page, () => window.manafall?.started && window.manafall.frames > 0, null, 30000);

let server;
let browser;
let menu;

before(async () => {
  menu = h.nativeMenu();
  server = await h.servePage();
  browser = await h.launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

describe("the page as an app", { concurrency: true, timeout: 120000 }, () => {
  test("Chromium can install it, and its icons are the game's, 3 and 8 times over", async () => {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "manafall-profile-"));
    const context = await h.launchProfile(profile);
    try {
      const page = context.pages()[0] ?? (await context.newPage());
      await page.goto(server.url);
      await running(page);
      await waitForWorker(page);
      const cdp = await context.newCDPSession(page);
      const { installabilityErrors } = await cdp.send("Page.getInstallabilityErrors");
      assert.deepEqual(installabilityErrors, []);

      const icon = fs.readFileSync(path.join(h.repoRoot, "assets/icon.png")).toString("base64");
      const icons = await page.evaluate(async (iconBase64) => {
        async function pixels(blob) {
          const bitmap = await createImageBitmap(blob);
          const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
          const context = canvas.getContext("2d");
          context.drawImage(bitmap, 0, 0);
          const data = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
          return { width: bitmap.width, height: bitmap.height, data };
        }
        const art = await pixels(await (await fetch(`data:image/png;base64,${iconBase64}`)).blob());
        const manifest = await (await fetch(document.querySelector("link[rel=manifest]").href))
          .json();
        const seen = [];
        for (const { src, sizes } of manifest.icons) {
          const response = await fetch(new URL(src, document.baseURI));
          const { width, height, data } = await pixels(await response.blob());
          // Each pixel of the art a square of k x k.
          const k = width / art.width;
          let unlike = 0;
          for (let y = 0; y < height; ++y)
            for (let x = 0; x < width; ++x)
              for (let c = 0; c < 4; ++c)
                if (
                  data[(y * width + x) * 4 + c] !==
                  art.data[(Math.floor(y / k) * art.width + Math.floor(x / k)) * 4 + c]
                )
                  ++unlike;
          seen.push({ src, sizes, status: response.status, size: `${width}x${height}`, unlike });
        }
        const link = document.querySelector("link[rel=icon]");
        const { name, display } = manifest;
        return { seen, link: link.getAttribute("href"), name, display };
      }, icon);
      assert.equal(icons.name, "Manafall");
      assert.equal(icons.display, "standalone");
      assert.deepEqual(
        icons.seen.map(({ sizes, status, size, unlike }) => ({ sizes, status, size, unlike })),
        [
          { sizes: "192x192", status: 200, size: "192x192", unlike: 0 },
          { sizes: "512x512", status: 200, size: "512x512", unlike: 0 },
        ],
      );
      assert.ok(icons.seen.some(({ src }) => src === icons.link), "the tab's icon is the app's");
    } finally {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    }
  });

  test("after one visit it starts with the network off", async (t) => {
    const { page, context, errors } = await h.openPage(browser, server.url);
    await running(page);
    await waitForWorker(page);
    const online = await page.evaluate(() => performance.now());

    await context.setOffline(true);
    const responses = [];
    page.on("response", (response) => responses.push(response));
    await page.reload();
    await page.waitForFunction(() => window.manafall.frames > 0, null, {
      polling: "raf",
      timeout: 10000,
    });
    // Since the reload began, on the page's own clock.
    const firstFrameMs = await page.evaluate(() => performance.now());
    t.diagnostic(`offline: the first picture ${firstFrameMs.toFixed(0)} ms after the reload`);
    t.diagnostic(`(online, first visit: ${online.toFixed(0)} ms to a running game)`);
    // (The Record button's check of the browser's encoder runs in a worker of its own, from a
    // blob: address: no download.)
    const fromNetwork = responses
      .filter((r) => !r.fromServiceWorker() && !r.url().startsWith("blob:"))
      .map((r) => r.url());
    assert.deepEqual(fromNetwork, [], "every file came from the service worker");
    assert.ok(responses.length >= 6, `only ${responses.length} files answered`);

    await page.keyboard.press("Escape");
    await h.waitForMenu(page, menu, 15000);
    const menuMs = await page.evaluate(() => performance.now());
    t.diagnostic(`the title menu ${menuMs.toFixed(0)} ms after (Escape cuts the intro short)`);
    assert.deepEqual(errors, []);
    await context.close();
  });

  // Another build reaches the server: page.js changed, its record and worker made again, and
  // then perhaps spoilt on the way. Its worker takes over only when every file is as recorded,
  // and downloads only what changed: the rest it has from the build before.
  const builds = [
    { what: "a new build's worker replaces the offline copy of the one before", spoil: null },
    { what: "a new build served with a damaged file leaves the good copy", spoil: truncate },
  ];
  for (const { what, spoil } of builds)
    test(what, async () => {
      const copy = await serveCopy(() => {});
      const { page, context, errors } = await h.openPage(browser, copy.url);
      try {
        await running(page);
        await waitForWorker(page);
        const before = await offlineCaches(page);
        assert.deepEqual(before, [`manafall-${record().version}`]);

        // Whatever the browser's own cache kept is gone (a host that lets it keep nothing, a
        // cache cleared since): the files that did not change come from the offline copy.
        const cdp = await context.newCDPSession(page);
        await cdp.send("Network.clearBrowserCache");
        fs.appendFileSync(path.join(copy.folder, "page.js"), "// rebuilt\n");
        rerecord(copy.folder);
        spoil?.(path.join(copy.folder, "page.js"));
        copy.answers.length = 0;
        const { version } = JSON.parse(fs.readFileSync(path.join(copy.folder, "files.json")));
        assert.notEqual(version, record().version);

        // The new build's worker, asked for as a visit does, ends up installed or thrown away.
        const state = await page.evaluate(async () => {
          const registration = await navigator.serviceWorker.getRegistration();
          const found = new Promise((resolve) =>
            registration.addEventListener("updatefound", () => resolve(registration.installing)),
          );
          await registration.update();
          const worker = await found;
          while (!["activated", "redundant"].includes(worker.state))
            await new Promise((resolve) => worker.addEventListener("statechange", resolve));
          return worker.state;
        });
        assert.equal(state, spoil ? "redundant" : "activated");
        await waitForCaches(page, spoil ? before : [`manafall-${version}`]);
        // (A worker thrown away stops at the first bad file, perhaps before the record.)
        const changed = ["/files.json", "/page.js", "/sw.js"];
        const fetched = copy.answers.map((a) => a.path).sort();
        if (spoil)
          assert.ok(
            fetched.every((p) => changed.includes(p)),
            `fetched ${fetched}`,
          );
        else assert.deepEqual(fetched, changed, "only what changed, once");

        // The next start, offline, is the build of the copy kept.
        await context.setOffline(true);
        await page.reload();
        await running(page);
        const script = await page.evaluate(() => fetch("page.js").then((r) => r.text()));
        assert.equal(script.endsWith("// rebuilt\n"), !spoil, "the page.js of the build kept");
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
        await copy.close();
      }
    });

  // On the page's own server, and on one that lets the browser keep no copy of the program's
  // files, which the worker then has only from the page.
  const uncached = (type) => (request, response) => {
    const name = new URL(request.url, "http://localhost").pathname;
    const bytes = fs.readFileSync(path.join(h.webDir, name));
    response.writeHead(200, { "Content-Type": type, "Cache-Control": "no-store" });
    response.end(bytes);
  };
  const hosts = [
    { what: "compressed where the build wrote a copy", answering: {} },
    {
      what: "also where the browser may keep none of the program's files",
      answering: {
        "/manafall.wasm": uncached("application/wasm"),
        "/manafall.data": uncached("application/octet-stream"),
      },
    },
  ];
  for (const { what, answering } of hosts)
    test(`a first visit downloads each file once, ${what}`, async () => {
      const answers = [];
      const served = await serve(h.webDir, 0, answering, (answer) => answers.push(answer));
      const { page, context, errors } = await h.openPage(browser, served.url);
      try {
        await running(page);
        await waitForWorker(page);
        // Until the browser asks for nothing more (its own requests, the tab's icon, come late).
        for (let seen = -1; seen !== answers.length; await new Promise((r) => setTimeout(r, 500)))
          seen = answers.length;
        const paths = answers.map((a) => a.path);
        assert.deepEqual(
          paths.filter((p, i) => paths.indexOf(p) !== i),
          [],
          "none twice",
        );
        const names = Object.keys(record().files).filter((name) => name !== "index.html");
        const all = ["/", "/files.json", "/sw.js", ...names.map((name) => "/" + name)];
        assert.deepEqual([...paths].sort(), all.sort());
        for (const { path: where, status, encoding } of answers) {
          assert.equal(status, 200, where);
          const copied = !where.endsWith(".png") && !answering[where];
          assert.equal(encoding, copied ? "br" : "", where);
        }
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
        await served.close();
      }
    });

  test("a damaged file in the offline copy is named once, then fetched anew", async () => {
    const { page, context } = await h.openPage(browser, server.url);
    await running(page);
    await waitForWorker(page);
    await page.evaluate(async () => {
      const [key] = (await caches.keys()).filter((k) => k.startsWith("manafall-"));
      const cache = await caches.open(key);
      const address = new URL("manafall.data", location.href).href;
      const good = await (await cache.match(address)).arrayBuffer();
      await cache.put(address, new Response(good.slice(0, 1000)));
    });
    await page.reload();
    await page.waitForSelector("#fault", { state: "visible", timeout: 10000 });
    const fault = await page.textContent("#fault");
    assert.match(fault, /^manafall\.data is missing or damaged: it has 1000 bytes/);
    await page.reload();
    await running(page);
    const kept = await page.evaluate(async () => {
      const [key] = (await caches.keys()).filter((k) => k.startsWith("manafall-"));
      const cache = await caches.open(key);
      const hit = await cache.match(new URL("manafall.data", location.href).href);
      return hit ? (await hit.arrayBuffer()).byteLength : null;
    });
    assert.equal(kept, record().files["manafall.data"].size, "the good copy is kept again");
    await context.close();
  });
});

const shortened = /it has \d+ bytes where this build's has \d+/;
describe("a missing or damaged file is named on the page", { concurrency: true }, () => {
  const cases = [
    { file: "manafall.data", spoil: remove, says: /the server answered 404 Not Found/ },
    { file: "manafall.data", spoil: truncate, says: shortened },
    { file: "manafall.data", spoil: alter, says: /the checksum differs/ },
    { file: "manafall.wasm", spoil: remove, says: /the server answered 404 Not Found/ },
    { file: "manafall.wasm", spoil: truncate, says: shortened },
    { file: "manafall.wasm", spoil: alter, says: /the checksum differs/ },
    { file: "manafall.wasm", spoil: truncateRecorded, says: /it does not compile/ },
    { file: "manafall.js", spoil: remove, says: /it could not be loaded/ },
    { file: "files.json", spoil: remove, says: /the server answered 404 Not Found/ },
  ];
  for (const { file, spoil, says } of cases)
    test(`${file}: ${spoil.name}`, { timeout: 60000 }, async (t) => {
      const copy = await serveCopy((dir) => spoil(path.join(dir, file)));
      const { page, context } = await h.openPage(browser, copy.url);
      try {
        await page.waitForSelector("#fault", { state: "visible", timeout: 10000 });
        const shownMs = await page.evaluate(() => performance.now());
        t.diagnostic(`shown ${shownMs.toFixed(0)} ms after the page was opened`);
        const text = await page.textContent("#fault");
        assert.ok(text.startsWith(`${file} is missing or damaged: `), text);
        assert.match(text, says);
        assert.equal(await page.isVisible("#loading"), false, "Loading is gone");
        assert.equal(await page.textContent("#status"), "The game cannot start");
        assert.equal((await h.gameState(page)).started, false);
        if (file === "manafall.data" && spoil === remove)
          t.diagnostic(`screenshot: ${await h.screenshot(page, "offline-data-missing.png")}`);
      } finally {
        await context.close();
        await copy.close();
      }
    });
});

// The program's files as servers may send them: in many small pieces, a while apart, and the
// module typed as mere bytes (it cannot be compiled as it comes then, only once it is all there).
describe("the program's files however they come", { concurrency: true }, () => {
  const cases = [
    { file: "manafall.wasm", type: "application/wasm", piece: 1000 },
    { file: "manafall.wasm", type: "application/octet-stream", piece: 4096 },
    { file: "manafall.data", type: "application/octet-stream", piece: 777 },
  ];
  for (const { file, type, piece } of cases)
    test(`${file} as ${type} in pieces of ${piece} bytes`, { timeout: 60000 }, async () => {
      const bytes = fs.readFileSync(path.join(h.webDir, file));
      const answer = (request, response) => {
        response.writeHead(200, { "Content-Type": type, "Cache-Control": "no-cache" });
        const send = (at) => {
          if (at >= bytes.length) return response.end();
          response.write(bytes.subarray(at, at + piece));
          setTimeout(() => send(at + piece), 1);
        };
        send(0);
      };
      const served = await h.servePageWith({ ["/" + file]: answer });
      const { page, context, errors } = await h.openPage(browser, served.url);
      try {
        await running(page);
        assert.equal(await page.isVisible("#fault"), false);
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
        await served.close();
      }
    });
});

// A host that allows no script written inside the page: the page's head cannot ask for the
// program's files early, and offline.js asks for them itself.
test("the page starts where its host refuses scripts inside the page", async () => {
  const policy = "script-src 'self' 'wasm-unsafe-eval'; worker-src 'self'";
  const answer = (request, response) => {
    response.writeHead(200, {
      "Content-Type": "text/html; charset=utf-8",
      "Content-Security-Policy": policy,
    });
    response.end(fs.readFileSync(path.join(h.webDir, "index.html")));
  };
  const served = await h.servePageWith({ "/": answer });
  const { page, context, errors } = await h.openPage(browser, served.url);
  try {
    await running(page);
    assert.equal(await page.isVisible("#fault"), false);
    // The refusal itself is the one error, the browser's word on its host's policy.
    assert.ok(errors.length > 0, "the page's own script was refused");
    assert.deepEqual(
      errors.filter((e) => !/Content Security Policy/.test(e)),
      [],
    );
  } finally {
    await context.close();
    await served.close();
  }
});

// The build's compressed copies are the files themselves.
test("each compressed copy the build wrote decompresses to its file", () => {
  const decompress = { br: zlib.brotliDecompressSync, gz: zlib.gunzipSync };
  let copies = 0;
  for (const name of [...Object.keys(record().files), "files.json", "sw.js"]) {
    const file = path.join(h.webDir, name);
    for (const [ending, expand] of Object.entries(decompress)) {
      if (name.endsWith(".png")) {
        assert.equal(fs.existsSync(`${file}.${ending}`), false, `${name}.${ending}`);
        continue;
      }
      assert.ok(fs.readFileSync(file).equals(expand(fs.readFileSync(`${file}.${ending}`))), name);
      ++copies;
    }
  }
  assert.ok(copies >= 20, `only ${copies} copies`);
});

// A program file that comes longer than the build's record says is refused as it comes: the
// page reads no more of it than the record's size.
test("a program file longer than its record is not read to its end", async () => {
  const size = record().files["manafall.wasm"].size;
  const flooding = h.flood();
  const flooded = await h.servePageWith({ "/manafall.wasm": flooding.answer });
  const { page, context } = await h.openPage(browser, flooded.url);
  try {
    await page.waitForSelector("#fault", { state: "visible", timeout: 30000 });
    assert.match(
      await page.textContent("#fault"),
      new RegExp(`^manafall\\.wasm is missing or damaged: it has more bytes than this build's ${size}\\.`),
    );
    assert.ok(flooding.sent() < size + (32 << 20), `${flooding.sent()} bytes were sent`);
  } finally {
    await context.close();
    await flooded.close();
  }
});

// A server of the page's files on which one file never comes: the server takes the request,
// answers its head and then sends nothing, for as long as the page waits. `asked` resolves
// once the page has asked for that file.
const types = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".wasm": "application/wasm",
};
function serveStalling(stalled) {
  const names = new Set([...Object.keys(record().files), "files.json"]);
  let asked;
  const askedFor = new Promise((resolve) => (asked = resolve));
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, "http://localhost").pathname.slice(1) || "index.html";
    if (!names.has(name)) return response.writeHead(404).end();
    const bytes = fs.readFileSync(path.join(h.webDir, name));
    const type = types[path.extname(name)] ?? "application/octet-stream";
    response.writeHead(200, { "Content-Length": bytes.length, "Content-Type": type });
    if (name !== stalled) return response.end(bytes);
    response.flushHeaders();
    asked();
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () =>
      resolve({
        url: `http://127.0.0.1:${server.address().port}/`,
        asked: askedFor,
        close: () => new Promise((done) => (server.closeAllConnections(), server.close(done))),
      }),
    ),
  );
}

// The record never comes; the other files come whole but wait for it, and are not timed while
// they wait, so the page's clock can be moved on with nothing else under way.
test("a file that never comes is named once the page has waited 10 s for it", async () => {
  const stalling = await serveStalling("files.json");
  // The page's clock, which times the wait, moves only when told to.
  const { page, context } = await h.openPage(browser, stalling.url, { fastClock: true });
  try {
    await stalling.asked;
    await page.clock.runFor(9000);
    assert.equal(await page.isVisible("#fault"), false, "the page waited less than 10 s");
    assert.equal(await page.isVisible("#loading"), true);
    await page.clock.runFor(2000);
    await page.waitForSelector("#fault", { state: "visible", timeout: 5000 });
    assert.match(
      await page.textContent("#fault"),
      /^files\.json is missing or damaged: nothing of it came for 10 s\./,
    );
  } finally {
    await context.close();
    await stalling.close();
  }
});
