// The page's first visit as a player has it, in headless Chromium on a fresh profile each time:
// the requests and the bytes on the wire until the page is kept for offline use, and the time
// from the navigation to the first picture that is not all black, cold (nothing cached) and
// then offline (served by the service worker). The same for a plain page of the same size
// (tests/browser/naive.html, kept offline by a service worker of a few lines) as the reference.
// A measurement, run by hand (make bench-page), never a test:
//   node bench/page_first_visit.mjs [RUNS] [--list]
// RUNS visits of each (7 unless given), alternating; --list also prints each run's requests.
// The page is build-web/ (MANAFALL_WEB_DIR names another), served by tests/browser/serve.mjs
// behind a counting relay, which sees every byte both ways whichever server it is.
import net from "node:net";
import path from "node:path";
import { fileURLToPath } from "node:url";

import * as h from "../tests/browser/harness.mjs";
import { serve } from "../tests/browser/serve.mjs";

const args = process.argv.slice(2);
const list = args.includes("--list");
const [runsArg = "7"] = args.filter((a) => !a.startsWith("--"));
const runs = Number(runsArg);
if (
  !Number.isInteger(runs) ||
  runs < 1 ||
  runs > 100 ||
  args.some((a) => a.startsWith("--") && a !== "--list")
) {
  console.error("usage: node bench/page_first_visit.mjs [RUNS] [--list], RUNS from 1 to 100");
  process.exit(2);
}

// A relay on the loopback address in front of a server: each request's line and the bytes of
// its answer, head and body as sent. Chromium sends a connection's next request only once the
// answer before has come, so every byte from the server belongs to the latest request on it.
async function countingRelay(port) {
  let log = [];
  let last = 0;
  const relay = net.createServer((client) => {
    const upstream = net.connect(port, "127.0.0.1");
    let current = null;
    let asked = "";
    client.on("data", (chunk) => {
      last = performance.now();
      asked += chunk.toString("latin1");
      for (let end = asked.indexOf("\r\n\r\n"); end >= 0; end = asked.indexOf("\r\n\r\n")) {
        const [method, target] = asked.slice(0, end).split("\r\n")[0].split(" ");
        asked = asked.slice(end + 4); // the page sends no request bodies
        current = { method, path: target, bytes: 0, head: "" };
        log.push(current);
      }
    });
    upstream.on("data", (chunk) => {
      last = performance.now();
      if (!current) return;
      current.bytes += chunk.length;
      if (!current.head.includes("\r\n\r\n")) current.head += chunk.toString("latin1");
    });
    client.pipe(upstream);
    upstream.pipe(client);
    client.on("error", () => upstream.destroy());
    upstream.on("error", () => client.destroy());
    client.on("close", () => upstream.destroy());
    upstream.on("close", () => client.destroy());
  });
  await new Promise((resolve) => relay.listen(0, "127.0.0.1", resolve));
  return {
    url: `http://127.0.0.1:${relay.address().port}/`,
    // The requests since the last call, each with its status, encoding and bytes.
    take() {
      const taken = log.map(({ method, path, bytes, head }) => {
        const lines = head.slice(0, head.indexOf("\r\n\r\n")).split("\r\n");
        const header = (name) =>
          lines
            .find((l) => l.toLowerCase().startsWith(name + ":"))
            ?.slice(name.length + 1)
            .trim();
        const status = Number(lines[0].split(" ")[1]);
        return { method, path, status, encoding: header("content-encoding") ?? "", bytes };
      });
      log = [];
      return taken;
    },
    // Resolves once nothing has gone either way for quietMs.
    async quiet(quietMs = 500) {
      while (performance.now() - last < quietMs) await new Promise((r) => setTimeout(r, 50));
    },
    close: () => new Promise((done) => (relay.close(() => done()), relay.unref())),
  };
}

// Run in the page before its own scripts: the moment (on the page's clock, from the start of
// the navigation) of the first picture put on a 2D canvas with a pixel that is not black.
function watchFirstPicture() {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  window.benchFirstPicture = null;
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    const result = put.call(this, image, ...rest);
    if (window.benchFirstPicture === null) {
      const data = image.data;
      for (let p = 0; p < data.length; p += 4)
        if (data[p] || data[p + 1] || data[p + 2]) {
          window.benchFirstPicture = performance.now();
          break;
        }
    }
    return result;
  };
}

const firstPicture = async (page) =>
  (
    await page.waitForFunction(() => window.benchFirstPicture, null, { timeout: 30000 })
  ).jsonValue();

// The plain page's offline copy: its one file kept at install, served from there.
const plainWorker = `
self.addEventListener("install", (e) =>
  e.waitUntil(caches.open("plain").then((c) => c.add("naive.html")).then(() => self.skipWaiting())));
self.addEventListener("activate", (e) => e.waitUntil(self.clients.claim()));
self.addEventListener("fetch", (e) =>
  e.respondWith(caches.match(e.request).then((hit) => hit ?? fetch(e.request))));
`;
const answers = {
  "/plain-sw.js": (request, response) => {
    response.writeHead(200, { "Content-Type": "text/javascript", "Cache-Control": "no-cache" });
    response.end(plainWorker);
  },
};

// One visit on a fresh profile, then one offline: { cold, offline, requests, offlineRequests }.
async function visit(browser, relay, address, plain) {
  relay.take();
  const { page, context, errors } = await h.openPage(browser, address, {
    initScript: watchFirstPicture,
  });
  try {
    const cold = await firstPicture(page);
    if (plain) await page.evaluate(() => navigator.serviceWorker.register("plain-sw.js"));
    // Kept for offline use: the worker answers for the page, and the network has gone quiet.
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, {
      timeout: 30000,
    });
    await relay.quiet();
    const requests = relay.take();

    await context.setOffline(true);
    await page.goto(address);
    const offline = await firstPicture(page);
    const offlineRequests = relay.take();
    if (errors.length) throw new Error(`${address}: ${errors.join("; ")}`);
    return { cold, offline, requests, offlineRequests };
  } finally {
    await context.close();
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const spread = (values, digits = 0) =>
  `${median(values).toFixed(digits)} (${Math.min(...values).toFixed(digits)}-` +
  `${Math.max(...values).toFixed(digits)})`;
const kb = (bytes) => (bytes / 1000).toFixed(1);

function requestList(requests) {
  return requests.map(
    ({ method, path, status, encoding, bytes }) =>
      `    ${method} ${path} ${status}${encoding ? " " + encoding : ""} ${bytes} B`,
  );
}

const here = path.dirname(fileURLToPath(import.meta.url));
const gameServer = await serve(h.webDir);
const plainServer = await serve(path.join(here, "../tests/browser"), 0, answers);
const gameRelay = await countingRelay(gameServer.port);
const plainRelay = await countingRelay(plainServer.port);
const browser = await h.launchBrowser();
const results = {
  game: [],
  plain: [],
};
try {
  for (let run = 0; run < runs; ++run) {
    results.game.push(await visit(browser, gameRelay, gameRelay.url, false));
    results.plain.push(await visit(browser, plainRelay, plainRelay.url + "naive.html", true));
  }
} finally {
  await browser.close();
  await gameRelay.close();
  await plainRelay.close();
  await gameServer.close();
  await plainServer.close();
}

console.log(
  `The page's first visit, ${runs} runs each, headless Chromium ${browser.version()}, ` +
    `page ${h.webDir}: median (range)`,
);
const rows = [["", "first picture cold ms", "offline ms", "requests", "KB on the wire"]];
for (const [name, visits] of [
  ["the page", results.game],
  ["plain page", results.plain],
]) {
  const total = (v) => v.requests.reduce((sum, r) => sum + r.bytes, 0);
  rows.push([
    name,
    spread(visits.map((v) => v.cold)),
    spread(visits.map((v) => v.offline)),
    spread(visits.map((v) => v.requests.length)),
    spread(
      visits.map((v) => total(v) / 1000),
      1,
    ),
  ]);
}
// Each run's page against the plain page's visit beside it, which had the machine as busy.
const ratio = (kind) => median(results.game.map((v, run) => v[kind] / results.plain[run][kind]));
rows.push([
  "page / plain",
  ratio("cold").toFixed(2) + "x",
  ratio("offline").toFixed(2) + "x",
  "",
  "",
]);
const widths = rows[0].map((_, c) => Math.max(...rows.map((row) => row[c].length)));
for (const row of rows)
  console.log(
    row
      .map((cell, c) => cell.padEnd(widths[c]))
      .join("  ")
      .trimEnd(),
  );

const offlineTraffic = results.game.flatMap((v) => v.offlineRequests);
if (offlineTraffic.length)
  console.log(`offline, the page still reached the server ${offlineTraffic.length} times`);
const shown = list ? results.game : results.game.slice(0, 1);
shown.forEach((v, n) => {
  const bytes = v.requests.reduce((sum, r) => sum + r.bytes, 0);
  console.log(
    `the page's first visit${list ? ` (run ${n + 1})` : ""}: ${
      v.requests.length
    } requests, ${kb(bytes)} KB`,
  );
  for (const line of requestList(v.requests)) console.log(line);
});
