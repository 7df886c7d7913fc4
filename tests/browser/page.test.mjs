// The web page in headless Chromium: the game starts, its pictures are those of the native
// build, the keyboard and the touch buttons reach it, it ends and starts again, and the page's
// own parts (focus hint, fullscreen, saved picture) do their work. Screenshots of the title,
// the explorer and a story page go to build-web/shots/. Also: a GIF the native build records
// plays at the game's speed.
//
// The tests that wait out the whole intro, a quit run or the story run on a fast clock (see
// openPage); the explorer and the focus tests keep the browser's real clock.
//
// Run: node --test tests/browser/page.test.mjs (after make web; make test runs it).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import * as h from "./harness.mjs";
import { serve } from "./serve.mjs";

// Below the explorer's top rows, where the map is drawn.
const mapTop = 20;

let server;
let browser;
const ref = {};

function buildReferences() {
  ref.menu = h.nativeMenu();

  // The explorer settled after Enter, and settled again after one move down.
  const [entry, moved] = h.nativePictures({
    keys: "@100:esc,@3000:enter,@4500:down",
    times: [4400, 5300],
  });
  ref.entry = entry;
  ref.moved = moved;

  // The first story page: its words over the dimmed title, whatever the seed and however late
  // the story begins (the title's flicker makes that vary by a second or so).
  const storyRuns = [1, 2, 3, 4].flatMap((n) =>
    [100, 400].map((esc) => ({
      clock: n * 7919 + esc,
      keys: `@${esc}:esc`,
      times: [30000 + esc, 33500 + esc, 37000 + esc],
    })),
  );
  const whole = { top: 0, bottom: h.height - 1, left: 0, right: h.width - 1 };
  ref.story = h.nativeFixedPixels(storyRuns, whole);

  // References that do not tell their pictures apart would let any picture pass.
  assert.ok(ref.menu.places.length > 800, `only ${ref.menu.places.length} fixed menu pixels`);
  assert.ok(h.likeness(entry, moved, mapTop) < 0.8, "one move down should scroll the map");
  assert.ok(ref.story.places.length > 2000, `only ${ref.story.places.length} fixed story pixels`);
}

// A saved picture (PNG bytes) held against the page's pixels it was saved from (RGBA, as the
// canvas gives them): its size, the 5x6 blocks holding more than one colour (and the first of
// them, as x,y of its page pixel) and those of one colour unlike their page pixel's.
function savedBlocks(page, png, shown) {
  return page.evaluate(
    async ({ base64, shown, width, height }) => {
      const blob = await (await fetch("data:image/png;base64," + base64)).blob();
      const bitmap = await createImageBitmap(blob);
      const [w, h] = [bitmap.width, bitmap.height];
      const result = { width: w, height: h, mixed: 0, unlike: 0, first: null };
      if (w !== 5 * width || h !== 6 * height) return result;
      const context = new OffscreenCanvas(w, h).getContext("2d");
      context.drawImage(bitmap, 0, 0);
      const data = new Uint32Array(context.getImageData(0, 0, w, h).data.buffer);
      const page = new Uint32Array(Uint8Array.from(shown).buffer);
      for (let y = 0; y < height; ++y)
        for (let x = 0; x < width; ++x) {
          const corner = data[6 * y * w + 5 * x];
          let one = true;
          for (let dy = 0; dy < 6; ++dy)
            for (let dx = 0; dx < 5; ++dx)
              if (data[(6 * y + dy) * w + 5 * x + dx] !== corner) one = false;
          if (!one) {
            result.first ??= `${x},${y}`;
            ++result.mixed;
          } else if (corner !== page[y * width + x]) {
            ++result.unlike;
          }
        }
      return result;
    },
    { base64: Buffer.from(png).toString("base64"), shown, width: h.width, height: h.height },
  );
}

async function startGame(page) {
  await h.waitInPage(page, () => window.manafall?.started, null, 30000);
}

const waitForMenu = (page, timeout) => h.waitForMenu(page, ref.menu, timeout);

// Cuts the intro short with a key the menu ignores and waits for the title menu.
async function skipToMenu(page) {
  await startGame(page);
  await page.keyboard.press("Escape");
  await waitForMenu(page);
}

// Waits for the game's end and checks that the page says so and offers to start again.
async function expectEnded(page) {
  await h.waitInPage(page, () => (window.manafall?.ended ?? null) !== null, null, 20000);
  assert.equal((await h.gameState(page)).ended, 1);
  // In plain words: the status the game ended with is no concern of the player's.
  assert.equal(await page.textContent("#status"), "The game has ended");
  assert.equal(await page.textContent("#ended > div"), "The game has ended");
  assert.ok(await page.isVisible("#restart"), "the Play again button shows");
  assert.equal(await page.textContent("#restart"), "Play again");
}

describe("the web page", { concurrency: true, timeout: 600000 }, () => {
  before(async () => {
    buildReferences();
    server = await h.servePage();
    browser = await h.launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await server?.close();
  });

  test("after the intro the quit entry ends the game, and Play again starts anew", async (t) => {
    const { page, errors, context } = await h.openPage(browser, server.url, { fastClock: true });
    await startGame(page);
    assert.equal(await page.isVisible("#touch"), false, "no touch buttons without a touch screen");
    await waitForMenu(page, 60000);
    // No key was pressed, so the menu came only after the whole intro.
    assert.ok((await h.gameState(page)).virtualMs > 7000, "the menu came before the intro's end");
    t.diagnostic(`screenshot: ${await h.screenshot(page, "title.png")}`);

    for (const key of ["ArrowRight", "ArrowRight", "Enter"]) await page.keyboard.press(key);
    await expectEnded(page);

    await page.click("#restart");
    await h.waitInPage(
      page,
      () => window.manafall?.started && window.manafall.frames > 0,
      null,
      30000,
    );
    assert.equal((await h.gameState(page)).ended, null);
    // Letters act as on the PC: M is the Right key's code, Space confirms as Enter does.
    await page.keyboard.press("Escape");
    await waitForMenu(page);
    for (const key of ["M", "M", "Space"]) await page.keyboard.press(key);
    await expectEnded(page);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("the explorer opens from the menu and the map scrolls under the arrow keys", async (t) => {
    const { page, errors, context } = await h.openPage(browser, server.url);
    await skipToMenu(page);
    await page.keyboard.press("Enter");
    // A few tile colours pulse; everything else is the native build's picture.
    await h.waitForPicture(page, h.wholePicture(ref.entry), {
      what: "the explorer's first picture",
      share: 0.95,
      timeout: 10000,
    });
    const entry = await h.readPicture(page);
    t.diagnostic(`screenshot: ${await h.screenshot(page, "explorer.png")}`);

    await page.keyboard.press("ArrowDown");
    await h.waitForPicture(page, h.wholePicture(ref.moved), {
      what: "the map one move further down",
      share: 0.95,
      timeout: 10000,
    });
    const moved = await h.readPicture(page);
    assert.ok(h.likeness(entry, moved, mapTop) < 0.8, "the map area changed with the move");

    // The saved picture is F12's: 1600x1200, each page pixel a sharp 5x6 block of its colour.
    // The canvas is read in the task of the click, so it is the very picture saved.
    const [download, shown] = await Promise.all([
      page.waitForEvent("download"),
      page.evaluate(() => {
        document.getElementById("picture").click();
        const canvas = document.getElementById("screen");
        const copy = new OffscreenCanvas(canvas.width, canvas.height).getContext("2d");
        copy.drawImage(canvas, 0, 0);
        return Array.from(copy.getImageData(0, 0, canvas.width, canvas.height).data);
      }),
    ]);
    assert.match(download.suggestedFilename(), /^manafall-0001\.png$/);
    const blocks = await savedBlocks(page, fs.readFileSync(await download.path()), shown);
    assert.deepEqual([blocks.width, blocks.height], [h.width * 5, h.height * 6]);
    const mixed = `${blocks.mixed} blocks hold more than one colour, the first at ${blocks.first}`;
    assert.equal(blocks.mixed, 0, mixed);
    assert.equal(blocks.unlike, 0, `${blocks.unlike} blocks are not their page pixel's colour`);

    await page.keyboard.press("Enter"); // Enter leaves the explorer and ends the game
    await expectEnded(page);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("on a touch screen the on-screen buttons play the game", async () => {
    const { page, errors, context } = await h.openPage(browser, server.url, {
      hasTouch: true,
      fastClock: true,
    });
    await startGame(page);
    assert.ok(await page.isVisible("#touch [data-key=enter]"));
    await waitForMenu(page, 60000);
    for (const key of ["right", "right", "enter"]) await page.tap(`#touch [data-key=${key}]`);
    await expectEnded(page);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("a hint shows while the page has no focus; the picture goes fullscreen", async () => {
    const { page, errors, context } = await h.openPage(browser, server.url);
    await startGame(page);
    assert.equal(await page.isVisible("#focus-hint"), false);
    // Another tab in front takes the focus (the browser's own focus, not Playwright's stand-in).
    const cdp = await context.newCDPSession(page);
    await cdp.send("Emulation.setFocusEmulationEnabled", { enabled: false });
    const other = await context.newPage();
    await other.bringToFront();
    await page.waitForSelector("#focus-hint", { state: "visible", timeout: 5000 });
    assert.match(await page.textContent("#focus-hint"), /Click to play/);
    await page.mouse.click(512, 300);
    await page.waitForSelector("#focus-hint", { state: "hidden", timeout: 5000 });
    await other.close();

    const width = () => page.evaluate(() => document.getElementById("screen").clientWidth);
    const windowed = await width();
    await page.click("#fullscreen");
    // The whole page goes fullscreen, so its buttons stay within reach.
    await page.waitForFunction(() => document.fullscreenElement === document.documentElement,
      null, { timeout: 5000 });
    const shape = await page.evaluate(() => {
      const c = document.getElementById("screen");
      return { w: c.clientWidth, h: c.clientHeight, screen: innerWidth };
    });
    assert.ok(Math.abs(shape.w * 3 - shape.h * 4) <= 4, "the picture stays 4:3 in fullscreen");
    assert.ok(shape.w >= windowed, "the picture is no smaller in fullscreen");
    await page.click("#fullscreen");
    await page.waitForFunction(() => !document.fullscreenElement, null, { timeout: 5000 });
    assert.equal(await width(), windowed);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("left alone on the title, the story is told", async (t) => {
    const { page, errors, context } = await h.openPage(browser, server.url, { fastClock: true });
    await skipToMenu(page);
    // 20001 passes of the menu, about 25 s of the game's time, before the first page. On a busy
    // machine the game keeps to less than the page's fast clock, so the wait is for its time.
    await h.waitInPage(page, () => window.manafall.virtualMs > 24000, null, 600000);
    await h.waitForPicture(page, ref.story, {
      what: "the first story page",
      share: 0.98,
      timeout: 90000,
    });
    t.diagnostic(`screenshot: ${await h.screenshot(page, "story.png")}`);
    assert.ok((await h.gameState(page)).virtualMs > 25000, "the story came early");
    assert.deepEqual(errors, []);
    await context.close();
  });
});

// A GIF of the intro recorded by the native build plays in the browser at the game's speed:
// frames under 2 cs would be slowed to 10 cs, putting the lit title twice as late.
describe("the recorded intro in the browser", { timeout: 120000 }, () => {
  // The first picture of the lit title is drawn at this virtual moment (the retrace at
  // 7.38 s), and stays until after 7.40 s.
  const litMs = 7380;
  let dir;
  let gifServer;
  let gifBrowser;
  let lit;

  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), "manafall-gif-"));
    const args = ["--headless", "--data", h.nativeDir, "--max-ms", "10000"];
    args.push("--record", "intro.gif", "--snapshot-at", `${litMs + 10}:lit.raw`);
    execFileSync(path.join(h.nativeDir, "manafall"), args, {
      cwd: dir,
      stdio: ["ignore", "ignore", "pipe"],
    });
    lit = Array.from(h.rawPicture(fs.readFileSync(path.join(dir, "lit.raw"))));
    fs.writeFileSync(path.join(dir, "index.html"), "<!doctype html><title>intro.gif</title>");
    gifServer = await serve(dir);
    gifBrowser = await h.launchBrowser();
  });

  after(async () => {
    await gifBrowser?.close();
    await gifServer?.close();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  // Whether an RGBA picture is the lit title in 99% of a sample of its pixels.
  function isLit(rgba, lit) {
    let alike = 0;
    let seen = 0;
    for (let p = 0; p < lit.length; p += 7, ++seen) {
      const rgb = (rgba[4 * p] << 16) | (rgba[4 * p + 1] << 8) | rgba[4 * p + 2];
      if (rgb === lit[p]) ++alike;
    }
    return alike >= 0.99 * seen;
  }

  test("its frames last as the recording says, 2 cs or more", async (t) => {
    const { page, errors, context } = await h.openPage(gifBrowser, gifServer.url);
    const decoded = await page.evaluate(async () => {
      const bytes = await (await fetch("intro.gif")).arrayBuffer();
      const decoder = new ImageDecoder({ data: bytes, type: "image/gif" });
      await decoder.tracks.ready;
      await decoder.completed;
      const count = decoder.tracks.selectedTrack.frameCount;
      let totalUs = 0;
      let shortestUs = Infinity;
      for (let i = 0; i < count; ++i) {
        const { image } = await decoder.decode({ frameIndex: i });
        shortestUs = Math.min(shortestUs, image.duration);
        totalUs += image.duration;
        image.close();
      }
      return { count, totalUs, shortestUs };
    });
    t.diagnostic(JSON.stringify(decoded));
    // Chromium plays a frame under 2 cs at 10 cs.
    assert.ok(decoded.shortestUs >= 20000, `a frame of ${decoded.shortestUs / 1000} ms`);
    assert.equal(decoded.totalUs, 10000000);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("played in an <img>, the lit title shows at its virtual time", async (t) => {
    const { page, errors, context } = await h.openPage(gifBrowser, gifServer.url);
    // A canvas draws an animated image's first frame only, so the page is photographed as it
    // plays, from when the image is put on it (and first painted) until after the lit title
    // is due; each photograph taken between `before` and `after`.
    await page.evaluate(async () => {
      const img = new Image();
      img.id = "gif";
      img.src = "intro.gif";
      await img.decode();
      document.body.style.margin = "0";
      document.body.append(img);
    });
    const startMs = performance.now();
    const shots = [];
    while (performance.now() - startMs < litMs + 1000) {
      const before = performance.now() - startMs;
      const png = await page.screenshot({ clip: { x: 0, y: 0, width: h.width, height: h.height } });
      shots.push({ before, after: performance.now() - startMs, png: png.toString("base64") });
    }
    const litShot = await page.evaluate(
      async ({ lit, pngs, isLitText, width, height }) => {
        const isLit = new Function(`return ${isLitText}`)();
        const draw = new OffscreenCanvas(width, height).getContext("2d", {
          willReadFrequently: true,
        });
        for (let i = 0; i < pngs.length; ++i) {
          const blob = await (await fetch(`data:image/png;base64,${pngs[i]}`)).blob();
          draw.drawImage(await createImageBitmap(blob), 0, 0);
          if (isLit(draw.getImageData(0, 0, width, height).data, lit)) return i;
        }
        return null;
      },
      {
        lit,
        pngs: shots.map((shot) => shot.png),
        isLitText: isLit.toString(),
        width: h.width,
        height: h.height,
      },
    );
    assert.ok(litShot !== null && litShot > 0, `the lit title did not show by ${litMs + 1000} ms`);
    // It appeared after the photograph before began and before this one ended.
    const [from, to] = [shots[litShot - 1].before, shots[litShot].after];
    t.diagnostic(`the lit title appeared between ${Math.round(from)} and ${Math.round(to)} ms`);
    assert.ok(
      from <= litMs + 100 && to >= litMs - 100,
      `the lit title appeared between ${from} and ${to} ms, not at ${litMs} ms`,
    );
    assert.deepEqual(errors, []);
    await context.close();
  });
});
