// What the browser test and the idle measurement share: the page served from build-web/, Debian's
// Chromium driven by playwright-core, the canvas read back, and pictures of the native build
// to hold the page's picture against.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import vm from "node:vm";

import { chromium } from "playwright-core";

import { serve } from "./serve.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, "../..");
export const webDir = path.resolve(
  process.env.MANAFALL_WEB_DIR ?? path.join(repoRoot, "build-web"),
);
export const nativeDir = path.join(repoRoot, "build");
export const shotsDir = path.join(webDir, "shots");

// The page's size, as the build wrote it into the page's pc.js from the game's own header.
const pcScript = path.join(webDir, "pc.js");
if (!fs.existsSync(pcScript)) throw new Error(`no ${pcScript}: make web builds the page`);
export const { width, height } = vm.runInNewContext(
  `${fs.readFileSync(pcScript, "utf8")}\n({ width: pageWidth, height: pageHeight })`,
);

// MANAFALL_CHROMIUM, else the first Chromium on PATH.
export function findChromium() {
  const named = process.env.MANAFALL_CHROMIUM;
  if (named) {
    if (!fs.existsSync(named)) throw new Error(`MANAFALL_CHROMIUM names no file: ${named}`);
    return named;
  }
  for (const dir of (process.env.PATH ?? "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const candidate = path.join(dir || ".", name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  throw new Error("no Chromium on PATH (apt-get install chromium, or set MANAFALL_CHROMIUM)");
}

// Headless Chromium with nothing of its own running beside the page. playwright-core gives
// every launch a fresh temporary profile and removes it on close. Without a GPU, WebGL runs on
// Chromium's software renderer (SwiftShader) either way; withGpu leaves out --disable-gpu, which
// also moves the page's compositing onto that renderer (for measurements).
const browserOptions = ({ withGpu = false } = {}) => ({
  executablePath: findChromium(),
  headless: true,
  args: [
    ...(withGpu ? [] : ["--disable-gpu"]),
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ],
});
export function launchBrowser(options = {}) {
  return chromium.launch(browserOptions(options));
}

// The same browser on a profile of its own in dir, as a player's is: the browser will install
// a page as an app only outside the private (incognito) contexts that launchBrowser gives.
export function launchProfile(dir, contextOptions = {}) {
  return chromium.launchPersistentContext(dir, {
    ...browserOptions(),
    viewport: { width: 1024, height: 768 },
    ...contextOptions,
  });
}

export async function servePage() {
  if (!fs.existsSync(path.join(webDir, "index.html")))
    throw new Error(`no page in ${webDir} (run make web first)`);
  return serve(webDir);
}

// The page's files with some paths answered otherwise (see serve's answers).
export function servePageWith(answers) {
  return serve(webDir, 0, answers);
}

// An answer that sends bytes for as long as they are read, after a Content-Length of declared
// when one is given; sent() says how many went out, so a test sees where the reader stopped.
export function flood(declared) {
  let sent = 0;
  const answer = (request, response) => {
    const length = declared === undefined ? {} : { "Content-Length": declared };
    response.writeHead(200, { "Content-Type": "application/octet-stream", ...length });
    const chunk = Buffer.alloc(64 << 10, "a");
    const more = () => {
      while (!response.destroyed && sent < (declared ?? Infinity)) {
        sent += chunk.length;
        if (!response.write(chunk)) return response.once("drain", more);
      }
    };
    more();
  };
  return { answer, sent: () => sent };
}

// Pages opened with fastClock run on Playwright's clock: while a test waits on one, the page's
// time (which paces the game) is moved on as fast as the machine allows, so virtual seconds of
// intro or story take a moment. Other pages keep the browser's real clock, as a player's does.
const fastClockPages = new WeakSet();

// A page of its own context (no shared storage or focus), with every script error kept;
// initScript, when given, runs in the page before its own scripts.
export async function openPage(
  browser,
  url,
  { fastClock = false, initScript = null, ...contextOptions } = {},
) {
  const context = await browser.newContext({
    viewport: { width: 1024, height: 768 },
    ...contextOptions,
  });
  if (fastClock) await context.clock.install();
  if (initScript) await context.addInitScript(initScript);
  const page = await context.newPage();
  if (fastClock) fastClockPages.add(page);
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("console", (message) => {
    // The page has no icon of its own; the browser's request for one is no fault of the page.
    if (message.type() === "error" && !message.location().url.endsWith("/favicon.ico"))
      errors.push(message.text());
  });
  await page.goto(url);
  return { context, page, errors };
}

export async function screenshot(page, name) {
  fs.mkdirSync(shotsDir, { recursive: true });
  const file = path.join(shotsDir, name);
  await page.screenshot({ path: file });
  return file;
}

export const gameState = (page) => page.evaluate(() => ({ ...window.manafall }));

// A key pressed and let go at once: both events in one task of the page, so the game takes them
// in the same frame and sees one keystroke. page.keyboard.press sends them one after the other,
// and on a busy machine the key can stay down past the PC's repeat delay and type twice.
export const tap = (page, code, key = code) =>
  page.evaluate(
    ([code, key]) => {
      for (const type of ["keydown", "keyup"])
        document.dispatchEvent(new KeyboardEvent(type, { code, key, bubbles: true }));
    },
    [code, key],
  );

// Resolves to fn(arg), run in the page, once it is true; rejects with a TimeoutError after
// timeout ms, of the page's own time on a fast-clock page.
export async function waitInPage(page, fn, arg, timeout) {
  if (!fastClockPages.has(page))
    return (await page.waitForFunction(fn, arg, { timeout, polling: 100 })).jsonValue();
  const step = 250;
  for (let waited = 0; ; waited += step) {
    const value = await page.evaluate(fn, arg);
    if (value) return value;
    if (waited >= timeout) {
      const error = new Error(`nothing within ${timeout} ms of the page's time`);
      error.name = "TimeoutError";
      throw error;
    }
    await page.clock.runFor(step);
  }
}

// The canvas as width x height colours 0xRRGGBB; throws when a pixel is not opaque.
export async function readPicture(page) {
  const { colours, opaque } = await page.evaluate(
    ({ width, height }) => {
      // Copied into a 2D canvas of its own: the page may draw with WebGL or in 2D.
      const copy = new OffscreenCanvas(width, height).getContext("2d");
      copy.drawImage(document.getElementById("screen"), 0, 0);
      const data = copy.getImageData(0, 0, width, height).data;
      const colours = new Array(width * height);
      let opaque = true;
      for (let p = 0; p < colours.length; ++p) {
        colours[p] = (data[4 * p] << 16) | (data[4 * p + 1] << 8) | data[4 * p + 2];
        if (data[4 * p + 3] !== 255) opaque = false;
      }
      return { colours, opaque };
    },
    { width, height },
  );
  if (!opaque) throw new Error("the canvas has pixels that are not opaque");
  return Uint32Array.from(colours);
}

// The share of pixels in rows top..bottom (inclusive) that two pictures have alike.
export function likeness(a, b, top = 0, bottom = height - 1) {
  let same = 0;
  for (let p = top * width; p < (bottom + 1) * width; ++p) if (a[p] === b[p]) ++same;
  return same / ((bottom - top + 1) * width);
}

// Run in the page: the share of a reference's pixels (from nativeFixedPixels or wholePicture)
// that the canvas shows when it is at least `share`, else false.
function shownShare({ places, colours, share, width, height }) {
  const copy = new OffscreenCanvas(width, height).getContext("2d");
  copy.drawImage(document.getElementById("screen"), 0, 0);
  const data = copy.getImageData(0, 0, width, height).data;
  let same = 0;
  for (let i = 0; i < places.length; ++i) {
    const p = 4 * places[i];
    if (((data[p] << 16) | (data[p + 1] << 8) | data[p + 2]) === colours[i]) ++same;
  }
  const shown = same / places.length;
  return shown >= share && shown;
}

// Waits until the canvas shows at least `share` of a reference's pixels; resolves to the share.
export async function waitForPicture(page, reference, { what, share = 1, timeout = 30000 } = {}) {
  try {
    return await waitInPage(page, shownShare, { ...reference, share, width, height }, timeout);
  } catch (error) {
    if (error.name !== "TimeoutError") throw error;
    const shown = await page.evaluate(shownShare, { ...reference, share: 0, width, height });
    throw new Error(
      `the canvas did not show ${what} within ${timeout} ms: ${(100 * shown).toFixed(1)} % of ` +
        `its pixels alike, ${(100 * share).toFixed(1)} % wanted`,
    );
  }
}

// A PNG file's pixels as the page's own image decoder reads them, with its size.
export async function decodePng(page, bytes) {
  const { colours, width, height } = await page.evaluate(async (base64) => {
    const blob = await (await fetch("data:image/png;base64," + base64)).blob();
    const bitmap = await createImageBitmap(blob);
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext("2d");
    context.drawImage(bitmap, 0, 0);
    const data = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const colours = [];
    for (let p = 0; p < data.length; p += 4)
      colours.push((data[p] << 16) | (data[p + 1] << 8) | data[p + 2]);
    return { colours, width: bitmap.width, height: bitmap.height };
  }, Buffer.from(bytes).toString("base64"));
  return { picture: Uint32Array.from(colours), width, height };
}

// A whole picture (rows top..bottom) as a reference for waitForPicture.
export function wholePicture(picture, top = 0, bottom = height - 1) {
  const places = [];
  const colours = [];
  for (let p = top * width; p < (bottom + 1) * width; ++p) {
    places.push(p);
    colours.push(picture[p]);
  }
  return { places, colours };
}

// The game's DAC level as a colour channel, as every host shows it.
const channel = (v) => (v << 2) | (v >> 4);

// The visible page of a raw snapshot (video window, then DAC), as width x height colours 0xRRGGBB.
export function rawPicture(state) {
  const dac = state.subarray(65536);
  const picture = new Uint32Array(width * height);
  for (let p = 0; p < picture.length; ++p) {
    const i = 3 * state[p];
    picture[p] = (channel(dac[i]) << 16) | (channel(dac[i + 1]) << 8) | channel(dac[i + 2]);
  }
  return picture;
}

// Pictures of the native headless build: for each time in `times`, the visible page at that
// virtual millisecond, as width x height colours 0xRRGGBB.
export function nativePictures({ keys = "", clock = 0, times }) {
  const game = path.join(nativeDir, "manafall");
  if (!fs.existsSync(game)) throw new Error(`no native build at ${game} (run make build first)`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "manafall-native-"));
  try {
    const args = ["--headless", "--data", nativeDir, "--clock", String(clock)];
    args.push("--max-ms", String(Math.max(...times) + 100));
    if (keys) args.push("--keys", keys);
    times.forEach((t, n) => args.push("--snapshot-at", `${t}:${path.join(dir, `${n}.raw`)}`));
    try {
      execFileSync(game, args, { stdio: ["ignore", "ignore", "pipe"] });
    } catch (error) {
      // Status 0 (stopped by --max-ms) is the one this asks for; 1 is the game's own end.
      if (error.status !== 1) throw error;
    }
    return times.map((_, n) => rawPicture(fs.readFileSync(path.join(dir, `${n}.raw`))));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The pixels of a box (inclusive bounds) that are alike in every native run and moment given:
// the parts of a picture that neither the random seed nor the animation changes.
export function nativeFixedPixels(runs, { top, bottom, left, right }) {
  const pictures = runs.flatMap((run) => nativePictures(run));
  const places = [];
  const colours = [];
  for (let y = top; y <= bottom; ++y)
    for (let x = left; x <= right; ++x) {
      const p = y * width + x;
      if (pictures.every((picture) => picture[p] === pictures[0][p])) {
        places.push(p);
        colours.push(pictures[0][p]);
      }
    }
  return { places, colours };
}

// The three menu entries on the title screen.
export const menuBox = { top: 130, bottom: 149, left: 115, right: 200 };

// The menu as the native build shows it after the whole intro and after a skipped one, for
// eight random seeds: what is alike in all of them is the menu itself, not the rain behind.
export function nativeMenu() {
  const runs = [1, 2, 3, 4, 5, 6, 7, 8].map((n) => ({
    clock: n * 7919,
    keys: n % 2 ? "@100:esc" : "",
    times: n % 2 ? [3000, 6000] : [8000, 12000],
  }));
  return nativeFixedPixels(runs, menuBox);
}

// Waits until the canvas shows the title menu and the page goes on drawing.
export async function waitForMenu(page, menu, timeout = 30000) {
  await waitForPicture(page, menu, { what: "the title menu", share: 0.98, timeout });
  const { frames } = await gameState(page);
  await waitInPage(page, (f) => window.manafall.frames > f, frames, 5000);
}
