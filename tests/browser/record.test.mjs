// The page's Record button and its two ways of drawing. A recording is saved as a WebM video of
// 1600x1200 (4:3, each page pixel a whole 5x6 block), holds every picture drawn at the game's
// time of it even when the encoder falls behind, ends on the picture shown at the stop, lasts
// as long as it was recorded, can be sought in, shows the picture with sharp blocks, and ends
// with the game; without a video encoder there is no Record button. Both drawers show every
// palette index in its exact colour after page and palette changes, and with WebGL2 the page
// shows the native build's pictures. A frame of a recording, played in a <video>, is
// photographed to build-web/shots/recorded-frame.png.
//
// Run: node --test tests/browser/record.test.mjs (after make web; make test runs it).
import assert from "node:assert/strict";
import fs from "node:fs";
import { after, before, describe, test } from "node:test";

import * as h from "./harness.mjs";
import { readWebm } from "./webm.mjs";

const block = { x: 5, y: 6 };

let server;
let browser;
let menu;
let moved;

// The menu's pixels that Right changes (the choice moving to the second entry) with their
// colours after it, and the share of them that a picture shows as they were before it.
function menuMoved() {
  const runs = [1, 2, 3, 4].map((n) => ({
    clock: n * 7919,
    keys: "@100:esc,@1000:right",
    times: [3000, 6000],
  }));
  const after = h.nativeFixedPixels(runs, h.menuBox);
  const before = new Map(menu.places.map((p, i) => [p, menu.colours[i]]));
  const changed = { places: [], colours: [], before: [] };
  after.places.forEach((p, i) => {
    if (before.has(p) && before.get(p) !== after.colours[i]) {
      changed.places.push(p);
      changed.colours.push(after.colours[i]);
      changed.before.push(before.get(p));
    }
  });
  return changed;
}

async function skipToMenu(page) {
  await h.waitInPage(page, () => window.manafall?.started, null, 30000);
  await page.keyboard.press("Escape");
  await h.waitForMenu(page, menu);
  await page.waitForSelector("#record", { state: "visible" });
}

// Run in the page: keeps the game's time of each picture drawn while a recording runs.
function keepDrawnTimes() {
  window.drawnMs = [];
  document.addEventListener(
    "drawn",
    () => window.manafall.recording && window.drawnMs.push(window.manafall.virtualMs),
    true,
  );
}

// Clicks Record in the page and returns the page's moment of the click, in ms.
const clickRecord = (page) =>
  page.evaluate(() => {
    document.getElementById("record").click();
    return performance.now();
  });

// Run in the page: clicks Record (to stop) as soon as the page has drawn a picture that shows a
// reference's pixels, in the same moment, and keeps the page's moment of the click as
// window.stopped.
function stopWhenShown({ places, colours, width, height }) {
  const read = new OffscreenCanvas(width, height).getContext("2d");
  const shown = () => {
    read.drawImage(document.getElementById("screen"), 0, 0);
    const data = read.getImageData(0, 0, width, height).data;
    const rgb = (p) => (data[4 * p] << 16) | (data[4 * p + 1] << 8) | data[4 * p + 2];
    return places.filter((p, i) => rgb(p) === colours[i]).length >= 0.98 * places.length;
  };
  const drawn = () => {
    if (!shown()) return;
    document.removeEventListener("drawn", drawn, true);
    document.getElementById("record").click();
    window.stopped = performance.now();
  };
  document.addEventListener("drawn", drawn, true);
}

// Run in the page before its scripts: a video encoder that starts a frame only 30 ms after the
// one before, half the game's pace at its fastest, as on a machine too busy to keep up.
function slowEncoder() {
  const Encoder = window.VideoEncoder;
  window.VideoEncoder = class extends Encoder {
    #held = 0;
    #turn = Promise.resolve();
    encode(frame, options) {
      const copy = frame.clone();
      ++this.#held;
      this.#turn = this.#turn
        .then(() => new Promise((resolve) => setTimeout(resolve, 30)))
        .then(() => {
          --this.#held;
          super.encode(copy, options);
          copy.close();
          this.dispatchEvent(new Event("dequeue"));
        });
    }
    get encodeQueueSize() {
      return super.encodeQueueSize + this.#held;
    }
    async flush() {
      await this.#turn;
      return super.flush();
    }
  };
}

// Plays a WebM file in a <video>, the whole of a page, and reads, from the frame shown at each
// of `times` seconds, each block's centre pixel and top-left pixel as 0xRRGGBB,
// with the video's size and duration.
async function playBack(page, bytes, times) {
  return page.evaluate(
    async ({ base64, times, block }) => {
      const blob = await (await fetch("data:video/webm;base64," + base64)).blob();
      const video = document.createElement("video");
      video.muted = true;
      // On show over the page, for a photograph; the page itself stays as it was.
      video.style.cssText = "position: fixed; left: 0; top: 0; z-index: 100";
      document.body.append(video);
      const seek = (t) =>
        new Promise((resolve) => {
          video.addEventListener("seeked", resolve, { once: true });
          video.currentTime = t;
        });
      await new Promise((resolve, reject) => {
        video.addEventListener("loadeddata", resolve, { once: true });
        video.addEventListener("error", () => reject(new Error("the video does not play")));
        video.src = URL.createObjectURL(blob);
      });
      const duration = video.duration;
      const { videoWidth: width, videoHeight: height } = video;
      const context = new OffscreenCanvas(width, height).getContext("2d");
      const frames = [];
      for (const at of times) {
        await seek(at);
        context.drawImage(video, 0, 0);
        const data = context.getImageData(0, 0, width, height).data;
        const rgb = (x, y) => {
          const p = 4 * (y * width + x);
          return (data[p] << 16) | (data[p + 1] << 8) | data[p + 2];
        };
        const centres = [];
        const corners = [];
        for (let y = 0; y < height / block.y; ++y)
          for (let x = 0; x < width / block.x; ++x) {
            centres.push(rgb(x * block.x + (block.x >> 1), y * block.y + (block.y >> 1)));
            corners.push(rgb(x * block.x, y * block.y));
          }
        frames.push({ centres, corners });
      }
      return { duration, width, height, frames };
    },
    { base64: Buffer.from(bytes).toString("base64"), times, block },
  );
}

// The last frame of a video read by readWebm, decoded in a page of the game's own (a secure
// one, which WebCodecs needs) from the key frame before it
// with the browser's own VP8 or VP9 decoder: each block's centre pixel as 0xRRGGBB. (A player
// that seeks to the end may show an earlier frame when the last ones are a few ms apart.)
async function lastFrame(page, file) {
  const from = file.blocks.findLastIndex((b) => b.key);
  const chunks = file.blocks.slice(from).map(({ ms, key, data }) => ({
    ms,
    key,
    base64: Buffer.from(data).toString("base64"),
  }));
  return page.evaluate(
    async ({ chunks, codec, block }) => {
      let last = null;
      const decoder = new VideoDecoder({
        output: (frame) => {
          last?.close();
          last = frame;
        },
        error: (error) => {
          throw error;
        },
      });
      decoder.configure({ codec });
      for (const { ms, key, base64 } of chunks) {
        const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        decoder.decode(
          new EncodedVideoChunk({ type: key ? "key" : "delta", timestamp: ms * 1000, data }),
        );
      }
      await decoder.flush();
      const { displayWidth: width, displayHeight: height } = last;
      const context = new OffscreenCanvas(width, height).getContext("2d");
      context.drawImage(last, 0, 0);
      last.close();
      const data = context.getImageData(0, 0, width, height).data;
      const centres = [];
      for (let y = block.y >> 1; y < height; y += block.y)
        for (let x = block.x >> 1; x < width; x += block.x) {
          const p = 4 * (y * width + x);
          centres.push((data[p] << 16) | (data[p + 1] << 8) | data[p + 2]);
        }
      return centres;
    },
    { chunks, codec: file.codec, block },
  );
}

// The share of a reference's pixels that a decoded picture shows within a lossy codec's reach.
function nearShare(picture, { places, colours }) {
  const near = (a, b) =>
    [16, 8, 0].every((s) => Math.abs(((a >> s) & 255) - ((b >> s) & 255)) <= 40);
  let alike = 0;
  places.forEach((p, i) => {
    if (near(picture[p], colours[i])) ++alike;
  });
  return alike / places.length;
}

// The share of the changed pixels that a decoded picture shows nearer their colours after the
// change than before it.
function nearerShare(picture, { places, colours, before }) {
  const distance = (a, b) =>
    [16, 8, 0].reduce((sum, s) => sum + Math.abs(((a >> s) & 255) - ((b >> s) & 255)), 0);
  let nearer = 0;
  places.forEach((p, i) => {
    if (distance(picture[p], colours[i]) < distance(picture[p], before[i])) ++nearer;
  });
  return nearer / places.length;
}

describe("recording the page", { timeout: 600000 }, () => {
  before(async () => {
    menu = h.nativeMenu();
    moved = menuMoved();
    server = await h.servePage();
    browser = await h.launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await server?.close();
  });

  // With an encoder that falls behind the game, as a busy machine's does; stopped in the moment
  // the page draws the menu's choice moved by Right: the video ends on the moved choice, which
  // a recorder stopped while its encoder still has pictures to do would lose.
  test("a few seconds recorded play back at 1600x1200 as long, with sharp blocks", async (t) => {
    const { page, errors, context } = await h.openPage(browser, server.url, {
      initScript: slowEncoder,
    });
    await skipToMenu(page);
    await page.evaluate(keepDrawnTimes);
    assert.equal(await page.textContent("#record"), "Record");
    const startMs = await clickRecord(page);
    assert.equal(await page.textContent("#record"), "Stop recording");
    await page.waitForTimeout(3000);
    await page.evaluate(stopWhenShown, { ...moved, width: h.width, height: h.height });
    // Saved once the encoder has done every picture: on a busy machine that takes a while.
    const [download] = await Promise.all([
      page.waitForEvent("download", { timeout: 120000 }),
      page.keyboard.press("ArrowRight"),
    ]);
    const stopMs = await page.evaluate(() => window.stopped);
    assert.equal(await page.textContent("#record"), "Record");
    assert.match(download.suggestedFilename(), /^manafall-0001\.webm$/);

    // Played in a page of its own, as large as the video.
    const viewer = await context.newPage();
    await viewer.setViewportSize({ width: 1600, height: 1200 });
    await viewer.setContent("<body style='margin: 0; background: #444'></body>");
    const bytes = fs.readFileSync(await download.path());
    const video = await playBack(viewer, bytes, [1.5]);
    const [middle] = video.frames;
    const recordedS = (stopMs - startMs) / 1000;
    t.diagnostic(`recorded ${recordedS.toFixed(3)} s: ${bytes.length} bytes, ${video.duration} s`);
    // The video runs on the game's time, which keeps to the page's clock but on a machine too
    // busy for the game: within a second, a recording is neither a fraction nor a multiple of it.
    assert.ok(Math.abs(video.duration - recordedS) < 1, `${video.duration} s, not ${recordedS}`);
    assert.deepEqual([video.width, video.height], [1600, 1200]);

    // Every picture drawn is a frame, at the game's time of it (to the millisecond the file
    // keeps), after the picture at the start and before the one at the stop (which a stop in
    // the millisecond of the last picture merges with it).
    const file = readWebm(bytes);
    const drawn = await page.evaluate(() => window.drawnMs);
    t.diagnostic(`${drawn.length} pictures drawn, ${file.blocks.length} frames`);
    assert.ok([1, 2].includes(file.blocks.length - drawn.length), "frames, against pictures");
    assert.deepEqual([file.blocks[0].ms, file.blocks[0].key], [0, true]);
    const drawnGaps = drawn.map((ms) => ms - drawn[0]);
    file.blocks.slice(1, -1).forEach(({ ms }, i) => {
      const off = ms - file.blocks[1].ms - drawnGaps[i];
      assert.ok(Math.abs(off) <= 1, `frame ${i + 1} is ${off} ms off the picture's time`);
    });
    assert.equal(file.durationMs, file.blocks.at(-1).ms);
    assert.ok(Math.abs(video.duration * 1000 - file.durationMs) < 1, "the player's length");
    // Seeking: a cue at least every two seconds and then some, each at a cluster that starts
    // with a key frame at the cue's time.
    const cueTimes = [...file.cues.map((c) => c.ms), file.durationMs];
    const cueGaps = cueTimes.slice(1).map((ms, i) => ms - cueTimes[i]);
    assert.equal(file.cues[0]?.ms, 0, "the first cue");
    assert.ok(Math.max(...cueGaps) < 2100, `cues ${cueGaps} ms apart`);
    for (const cue of file.cues)
      assert.deepEqual(cue, { ms: cue.ms, clusterMs: cue.ms, clusterKey: true });

    // The menu in the middle of the video, at the blocks' centres and at their corners: a
    // smoothed copy blurs each block's edge into its neighbours (72 % alike at the corners,
    // where the sharp copy has 94 %, the codec's own blur).
    fs.mkdirSync(h.shotsDir, { recursive: true });
    const shot = `${h.shotsDir}/recorded-frame.png`;
    await viewer.locator("video").screenshot({ path: shot });
    t.diagnostic(`a frame of the video: ${shot}`);
    const centres = nearShare(middle.centres, menu);
    const corners = nearShare(middle.corners, menu);
    t.diagnostic(`menu pixels alike: ${centres} at the centres, ${corners} at the corners`);
    assert.ok(centres > 0.95, `${(100 * centres).toFixed(1)} % of the menu at the centres`);
    assert.ok(corners > 0.9, `${(100 * corners).toFixed(1)} % of the menu at the corners`);
    const endsMoved = nearerShare(await lastFrame(page, file), moved);
    t.diagnostic(`the last frame: ${endsMoved} of the ${moved.places.length} changed pixels moved`);
    // The last frames are the encoder's first go at the change, softer than the frames after a
    // while (86 to 90 % here); a video that ends before the change shows 1 or 2 %.
    assert.ok(endsMoved > 0.75, `the video ends before the choice moved (${endsMoved} moved)`);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("the recording ends with the game and is saved", async (t) => {
    const { page, errors, context } = await h.openPage(browser, server.url);
    await skipToMenu(page);
    await page.evaluate(() =>
      document.addEventListener("ended", () => (window.endedMs = performance.now()), true),
    );
    const startMs = await clickRecord(page);
    // The quit entry: the game's flash, sweep and fade, then its end.
    const [download] = await Promise.all([
      page.waitForEvent("download", { timeout: 120000 }),
      (async () => {
        for (const key of ["ArrowRight", "ArrowRight", "Enter"]) await page.keyboard.press(key);
      })(),
    ]);
    const { ended, recording } = await h.gameState(page);
    assert.equal(ended, 1);
    assert.equal(recording, false);
    assert.equal(await page.textContent("#record"), "Record");
    assert.match(download.suggestedFilename(), /^manafall-0001\.webm$/);
    const recordedS = ((await page.evaluate(() => window.endedMs)) - startMs) / 1000;
    const video = await playBack(page, fs.readFileSync(await download.path()), [0]);
    t.diagnostic(`recorded ${recordedS.toFixed(3)} s to the end; the video: ${video.duration} s`);
    // The encoder starts a moment late, later on a busy machine: within a second of the real
    // time, a recording is neither a fraction nor a multiple of it.
    assert.ok(Math.abs(video.duration - recordedS) < 1, `${video.duration} s, not ${recordedS}`);
    assert.deepEqual(errors, []);
    await context.close();
  });

  // A page served to another machine over plain http has no video encoder, nor has a browser
  // without WebCodecs: no button that could only fail.
  test("without a video encoder there is no Record button", async () => {
    const { page, errors, context } = await h.openPage(browser, server.url, {
      initScript: () => delete window.VideoEncoder,
    });
    await h.waitInPage(page, () => window.manafall?.started, null, 30000);
    assert.equal(await page.evaluate(() => typeof VideoEncoder), "undefined");
    assert.equal(await page.isVisible("#record"), false);
    assert.deepEqual(errors, []);
    await context.close();
  });

  // Each drawer on a canvas of its own: a page where every palette index shows in rows and
  // columns (so a flip, a turn or an index off by one shows), then a palette step alone, then a
  // page change alone; and with WebGL2, a lost context (a GPU reset) that comes back with the
  // picture and with a palette step drawn while it was gone.
  test("both drawers show each index in its exact colour after every kind of change", async () => {
    const { page, errors, context } = await h.openPage(browser, server.url);
    const results = await page.evaluate(async () => {
      // The page's size from its own pc.js, as makeDrawer has it.
      const pageOf = (f) =>
        Uint8Array.from({ length: pageBytes }, (_, p) => f(p % pageWidth, (p / pageWidth) | 0));
      const coloursOf = (f) => Uint8Array.from({ length: 768 }, (_, c) => f((c / 3) | 0, c % 3));
      const first = pageOf((x, y) => (x + 3 * y) & 255);
      const second = pageOf((x, y) => (x * 7 + (y >> 1)) & 255);
      const warm = coloursOf((i, c) => [i, 255 - i, (i * 37) & 255][c]);
      const cold = coloursOf((i, c) => [(i * 11) & 255, i ^ 0x5a, 255 - i][c]);
      const steps = [
        { page: first, colours: warm, shows: [first, warm] },
        { page: null, colours: cold, shows: [first, cold] },
        { page: second, colours: null, shows: [second, cold] },
      ];
      const read = new OffscreenCanvas(pageWidth, pageHeight).getContext("2d");
      // How many colour components of the canvas are not those of indices p in colours c.
      const wrongIn = (canvas, [p, c]) => {
        read.drawImage(canvas, 0, 0);
        const data = read.getImageData(0, 0, pageWidth, pageHeight).data;
        let count = 0;
        for (let i = 0; i < pageBytes; ++i)
          for (let k = 0; k < 3; ++k) if (data[4 * i + k] !== c[3 * p[i] + k]) ++count;
        return count;
      };
      // Resolves once an event's dispatch is over (a lost context can be restored only then).
      const event = (canvas, name) =>
        new Promise((resolve) =>
          canvas.addEventListener(name, () => setTimeout(resolve, 0), { once: true }),
        );
      const results = [];
      for (const prefer of ["2d", "webgl2"]) {
        // A canvas of the default size: the drawer gives it the page's.
        const canvas = document.createElement("canvas");
        const drawer = makeDrawer(canvas, prefer);
        const wrong = [];
        for (const { page, colours, shows } of steps) {
          drawer.draw(page, colours);
          wrong.push(wrongIn(canvas, shows));
        }
        if (drawer.kind === "webgl2") {
          const lose = canvas.getContext("webgl2").getExtension("WEBGL_lose_context");
          const lost = event(canvas, "webglcontextlost");
          lose.loseContext();
          await lost;
          drawer.draw(null, warm);
          const restored = event(canvas, "webglcontextrestored");
          lose.restoreContext();
          await restored;
          wrong.push(wrongIn(canvas, [second, warm]));
        }
        results.push({ prefer, kind: drawer.kind, wrong });
      }
      return results;
    });
    const expected = { "2d": [0, 0, 0], webgl2: [0, 0, 0, 0] };
    for (const { prefer, kind, wrong } of results) {
      assert.equal(kind, prefer, `asked for ${prefer}, drew with ${kind}`);
      assert.deepEqual(wrong, expected[kind], `${kind}: components wrong after each step`);
    }
    assert.deepEqual(errors, []);
    await context.close();
  });

  // On the title the glow is the palette turning while the page stays: those steps come to the
  // page as colours alone, and must change the picture all the same.
  for (const query of ["", "?draw=webgl2"])
    test(`on the title the glow moves, drawn ${query || "by default"}`, async (t) => {
      const { page, errors, context } = await h.openPage(browser, server.url + query);
      await skipToMenu(page);
      // Read until it changes: a machine busy with other pages can hold the page's drawing
      // back for a moment, which is no fault of the drawer.
      const before = await h.readPicture(page);
      const since = Date.now();
      let changed = 0;
      while (!changed && Date.now() - since < 5000) {
        await page.waitForTimeout(100);
        changed = h.width * h.height * (1 - h.likeness(before, await h.readPicture(page)));
      }
      t.diagnostic(`${Math.round(changed)} pixels changed in ${Date.now() - since} ms`);
      assert.ok(changed > 0, "the picture stayed the same for 5 s");
      assert.deepEqual(errors, []);
      await context.close();
    });

  test("drawn with WebGL2, the page shows the native build's pictures and saves them", async () => {
    const [entry] = h.nativePictures({ keys: "@100:esc,@3000:enter", times: [4400] });
    const { page, errors, context } = await h.openPage(browser, server.url + "?draw=webgl2");
    await skipToMenu(page);
    assert.equal((await h.gameState(page)).drawing, "webgl2");
    await page.keyboard.press("Enter");
    // A few tile colours pulse; everything else is the native build's picture.
    await h.waitForPicture(page, h.wholePicture(entry), {
      what: "the explorer's first picture",
      share: 0.95,
      timeout: 10000,
    });
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#picture")]);
    const saved = await h.decodePng(page, fs.readFileSync(await download.path()));
    // Saved as F12 saves it, each page pixel a 5x6 block: a corner of each is the canvas's pixel.
    assert.deepEqual([saved.width, saved.height], [h.width * 5, h.height * 6]);
    const corners = Uint32Array.from({ length: h.width * h.height }, (_, p) =>
      saved.picture[6 * Math.floor(p / h.width) * saved.width + 5 * (p % h.width)]);
    const alike = h.likeness(corners, await h.readPicture(page));
    assert.ok(alike > 0.98, `the saved picture is ${(100 * alike).toFixed(1)} % the canvas`);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
