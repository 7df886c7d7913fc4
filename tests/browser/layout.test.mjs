// The page's layout in windows of several shapes, with and without a touch screen: the picture
// as large as each allows at 4:3, the buttons clear of it and on a phone big enough for a thumb,
// the key legend clear of it too, and nothing moving when the status or the Record button's
// label changes. The legend speaks of the keys or of the on-screen buttons, stays closed once
// closed and comes back with Keys. A replay's note and its end read over any picture.
// Screenshots of each window with its legend go to build-web/shots/.
//
// Run: node --test tests/browser/layout.test.mjs (after make web; make test runs it).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import * as h from "./harness.mjs";

// Each window: its size, whether it is a phone's touch screen, then what its layout promises.
// minHeight: the canvas is at least this tall with the legend closed, and openHeight (else
// minHeight) with it open; fullWidth: the canvas spans the window; under: every touch button
// lies below the canvas; aside: the arrows left of it, Enter right of it; grows: the canvas is
// larger with the legend closed.
const windows = [
  // A wide desktop window keeps the picture it had before the legend (753 px over a 47 px bar),
  // the legend beside it.
  { name: "desktop", size: [1280, 800], minHeight: 753 },
  // A 4:3 one has no room beside the picture: the legend goes under it until it is closed.
  { name: "desktop-4x3", size: [1024, 768], minHeight: 600, grows: true },
  // A phone on its side gives the picture its whole height (as near as whole pixels allow)
  // once the legend, under it while open, is closed...
  { name: "landscape", size: [844, 390], phone: true, minHeight: 390, openHeight: 270,
    aside: true, grows: true },
  { name: "landscape-small", size: [740, 360], phone: true, minHeight: 355, openHeight: 240,
    aside: true, grows: true },
  // ...unless that leaves the buttons too little room: then the picture gives way.
  { name: "landscape-narrow", size: [667, 375], phone: true, minHeight: 310, openHeight: 240,
    aside: true, grows: true },
  { name: "portrait", size: [390, 844], phone: true, fullWidth: true, under: true },
  // A small phone: the picture is a fraction of a pixel tall, and the legend must make room.
  { name: "portrait-small", size: [375, 667], phone: true, fullWidth: true, under: true },
];

// The least a button on a touch screen measures each way, for a thumb (CSS px).
const thumb = 44;

// What the status says, from its shortest to its longest (an hour's replay ended, a
// recording's fault), the longest left showing.
const statusTexts = [
  "Playing",
  "Cannot replay the key file",
  "The replay has ended at 3600000 ms",
  "The recording stopped: the encoder gave up on a picture it could not encode",
];

// Key files the page is given by address: one whose replay still runs long after it starts
// (its note stays up), and one that ends at once.
const keyFiles = { "/note.keys": "@30000:esc\n", "/end.keys": "@150:esc\n# max-ms 400\n" };
const answers = Object.fromEntries(
  Object.entries(keyFiles).map(([name, text]) => [
    name,
    (request, response) => {
      response.writeHead(200, { "Content-Type": "text/plain" });
      response.end(text);
    },
  ]),
);

// WCAG's contrast of two colours 0xRRGGBB: 4.5 and more reads as body text does.
function contrast(a, b) {
  const luminance = (rgb) => {
    const [r, g, b] = [16, 8, 0].map((shift) => {
      const v = ((rgb >> shift) & 255) / 255;
      return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

// How the text of an element over the picture reads with the picture all white: the contrast
// of its colour with the brightest pixel of the strip along the top inside its box, clear of
// the glyphs (where a box of its own would be), and that pixel as hex. The page's clock (a
// fast-clock page's) is stopped first, so that the game draws nothing over the white.
async function readsOverWhite(page, selector) {
  await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
  await page.evaluate(() => {
    const canvas = document.getElementById("screen");
    const context = canvas.getContext("2d");
    context.fillStyle = "#fff";
    context.fillRect(0, 0, canvas.width, canvas.height);
  });
  const { box, colour } = await page.evaluate((selector) => {
    const element = document.querySelector(selector);
    const { left, top, right, bottom } = element.getBoundingClientRect();
    const [r, g, b] = getComputedStyle(element).color.match(/\d+/g).map(Number);
    return { box: { left, top, right, bottom }, colour: (r << 16) | (g << 8) | b };
  }, selector);
  // A margin of the picture around the box shows that the picture is the white one.
  const margin = 3;
  const x = Math.ceil(box.left) - margin;
  const y = Math.ceil(box.top) - margin;
  const width = Math.floor(box.right) + margin - x;
  const height = Math.floor(box.bottom) + margin - y;
  const shot = await h.decodePng(page, await page.screenshot({ clip: { x, y, width, height } }));
  assert.equal(shot.picture[0], 0xffffff, `the picture beside ${selector} is not the white one`);
  let behind = 0;
  let least = Infinity;
  for (let row = margin + 1; row < margin + 3; ++row)
    for (let column = margin + 4; column < shot.width - margin - 4; ++column) {
      const pixel = shot.picture[row * shot.width + column];
      if (contrast(colour, pixel) < least) [least, behind] = [contrast(colour, pixel), pixel];
    }
  return { contrast: least, behind: behind.toString(16).padStart(6, "0"), box };
}

let server;
let browser;

// Boxes of the canvas, the touch buttons, the bar's buttons and the legend (when shown) as the
// page lays them out, once the canvas has been fitted to its frame.
async function layout(page) {
  return page.evaluate(async () => {
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    const box = (element) => {
      const { left, top, right, bottom, width: w, height: h } = element.getBoundingClientRect();
      return { left, top, right, bottom, w, h };
    };
    const visible = (selector) =>
      [...document.querySelectorAll(selector)].filter((e) => e.getClientRects().length > 0);
    return {
      canvas: box(document.getElementById("screen")),
      touch: Object.fromEntries(visible("#touch [data-key]").map((b) => [b.dataset.key, box(b)])),
      bar: visible("#bar button").map((b) => ({ id: b.id, ...box(b) })),
      legend: visible("#legend").map(box)[0],
      close: visible("#legend-close").map(box)[0],
    };
  });
}

const overlaps = (a, b) =>
  a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

// What every window promises, then what its row asks.
function checkLayout(row, { canvas, touch, bar, legend, close }) {
  const [width, height] = row.size;
  const where = `${row.name}: canvas ${canvas.w}x${canvas.h} at ${canvas.left},${canvas.top}`;
  assert.equal(canvas.h, Math.floor((canvas.w * 3) / 4), `${where} is not 4:3`);
  assert.ok(canvas.left >= 0 && canvas.top >= 0, `${where} starts off the window`);
  assert.ok(canvas.right <= width && canvas.bottom <= height, `${where} ends off the window`);
  const keys = row.phone ? ["down", "enter", "left", "right", "up"] : [];
  assert.deepEqual(Object.keys(touch).sort(), keys, `${row.name}: the touch buttons shown`);
  const buttons = [...Object.entries(touch).map(([key, b]) => ({ id: key, ...b })), ...bar];
  for (const b of buttons) {
    assert.ok(!overlaps(b, canvas), `${where}: the ${b.id} button lies over it`);
    assert.ok(b.left >= 0 && b.top >= 0 && b.right <= width && b.bottom <= height,
      `${row.name}: the ${b.id} button is not wholly in the window`);
  }
  if (legend) assert.ok(!overlaps(legend, canvas), `${where}: the legend lies over it`);
  if (row.phone)
    for (const b of close ? [...buttons, { id: "legend-close", ...close }] : buttons)
      assert.ok(b.w >= thumb && b.h >= thumb,
        `${row.name}: the ${b.id} button is ${b.w}x${b.h}, under ${thumb}x${thumb} for a thumb`);
  const minHeight = legend ? (row.openHeight ?? row.minHeight) : row.minHeight;
  if (minHeight) assert.ok(canvas.h >= minHeight, `${where}, ${minHeight} px tall wanted`);
  if (row.fullWidth) assert.equal(canvas.w, width, `${where} is not full width`);
  if (row.under)
    for (const [key, b] of Object.entries(touch))
      assert.ok(b.top >= canvas.bottom, `${where}: the ${key} button is not under it`);
  if (row.aside) {
    for (const key of ["up", "down", "left", "right"])
      assert.ok(touch[key].right <= canvas.left, `${where}: ${key} is not left of it`);
    assert.ok(touch.enter.left >= canvas.right, `${where}: Enter is not right of it`);
  }
}

describe("the page's layout", { concurrency: true, timeout: 120000 }, () => {
  before(async () => {
    server = await h.servePageWith(answers);
    browser = await h.launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await server?.close();
  });

  for (const row of windows) {
    test(`${row.name} ${row.size.join("x")}`, async (t) => {
      const [width, height] = row.size;
      const { page, errors, context } = await h.openPage(browser, server.url, {
        viewport: { width, height },
        ...(row.phone && { hasTouch: true, isMobile: true }),
      });
      await h.waitInPage(page, () => window.manafall?.started, null, 30000);
      const open = await layout(page);
      t.diagnostic(`screenshot: ${await h.screenshot(page, `legend-${row.name}.png`)}`);
      assert.ok(open.legend, "the legend does not show on the first visit");
      checkLayout(row, open);
      // The legend speaks of what this window has: keys, or buttons on the screen.
      const words = await page.textContent("#legend");
      if (row.phone) {
        assert.match(words, /Buttons touched/);
        assert.doesNotMatch(words, /Space/);
      } else {
        assert.match(words, /Enter Space/);
      }
      t.diagnostic(`canvas ${open.canvas.w}x${open.canvas.h} with the legend`);

      await page.click("#legend-close");
      const closed = await layout(page);
      assert.equal(closed.legend, undefined, "the legend did not close");
      checkLayout(row, closed);
      if (row.grows)
        assert.ok(closed.canvas.h > open.canvas.h, "the picture did not take the legend's room");
      t.diagnostic(`canvas ${closed.canvas.w}x${closed.canvas.h} without it`);

      // Nothing moves as the status changes or the Record button's label does.
      await page.waitForSelector("#record", { state: "visible" });
      const still = await layout(page);
      const status = (text) =>
        page.evaluate((text) => (document.getElementById("status").textContent = text), text);
      for (const text of statusTexts) {
        await status(text);
        // Cut short where it has no room, it is there whole on hovering.
        assert.equal(await page.getAttribute("#status", "title"), text);
        assert.deepEqual(await layout(page), still, `${row.name}: the status "${text}" moved it`);
      }
      await page.click("#record");
      assert.equal(await page.textContent("#record"), "Stop recording");
      assert.deepEqual(await layout(page), still, `${row.name}: "Stop recording" moved it`);
      t.diagnostic(`screenshot: ${await h.screenshot(page, `recording-${row.name}.png`)}`);
      await page.click("#record");
      assert.equal(await page.textContent("#record"), "Record");
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  // On a desktop and on a phone: the note stays small in the picture's corner, and both read.
  for (const row of windows.filter((w) => ["desktop-4x3", "landscape"].includes(w.name)))
    test(`a replay's note and its end read over a white picture: ${row.name}`, async (t) => {
      const [width, height] = row.size;
      const open = (keys) =>
        h.openPage(browser, `${server.url}?keys=${keys}`, {
          fastClock: true,
          viewport: { width, height },
          ...(row.phone && { hasTouch: true, isMobile: true }),
        });
      const replaying = await open("note.keys");
      const note = replaying.page;
      await h.waitInPage(note, () => window.manafall?.replaying && window.manafall.frames > 0,
        null, 30000);
      const noted = await readsOverWhite(note, "#replay-note");
      t.diagnostic(`the note's contrast ${noted.contrast.toFixed(2)}, #${noted.behind} behind`);
      t.diagnostic(`screenshot: ${await h.screenshot(note, `replay-note-${row.name}.png`)}`);
      const canvas = await note.locator("#screen").boundingBox();
      const { box } = noted;
      const area = (box.right - box.left) * (box.bottom - box.top);
      const share = area / (canvas.width * canvas.height);
      assert.ok(share < 0.05, `the note covers ${(100 * share).toFixed(1)} % of the picture`);
      const corner = { right: canvas.x + canvas.width / 2, bottom: canvas.y + canvas.height / 4 };
      assert.ok(box.left >= canvas.x && box.top >= canvas.y && box.right <= corner.right &&
        box.bottom <= corner.bottom, "the note is not in the picture's top left corner");
      assert.ok(noted.contrast >= 4.5,
        `the note's contrast over white is ${noted.contrast.toFixed(2)}, under 4.5`);
      assert.deepEqual(replaying.errors, []);
      await replaying.context.close();

      const ending = await open("end.keys");
      const end = ending.page;
      await h.waitInPage(end, () => window.manafall?.ended === 0, null, 30000);
      assert.equal(await end.textContent("#ended > div"), "The replay has ended.");
      const ended = await readsOverWhite(end, "#ended > div");
      t.diagnostic(`the end's contrast ${ended.contrast.toFixed(2)}, #${ended.behind} behind`);
      t.diagnostic(`screenshot: ${await h.screenshot(end, `replay-end-${row.name}.png`)}`);
      assert.ok(ended.contrast >= 4.5,
        `the end's contrast over white is ${ended.contrast.toFixed(2)}, under 4.5`);
      assert.deepEqual(ending.errors, []);
      await ending.context.close();
    });

  test("the closed legend stays closed on the next visit, and Keys brings it back", async () => {
    const { page, errors, context } = await h.openPage(browser, server.url);
    const shown = () => page.isVisible("#legend");
    const expanded = () => page.getAttribute("#keys", "aria-expanded");
    assert.equal(await shown(), true);
    await page.click("#legend-close");
    assert.equal(await shown(), false);
    assert.equal(await expanded(), "false");
    await page.reload();
    assert.equal(await shown(), false, "the legend came back after a reload");
    await page.click("#keys");
    assert.equal(await shown(), true);
    assert.equal(await expanded(), "true");
    await page.reload();
    assert.equal(await shown(), true, "the legend brought back stays for the next visit");
    assert.deepEqual(errors, []);
    await context.close();
  });
});
