// The page's layout in windows of several shapes, with and without a touch screen: the picture
// as large as each allows at 4:3, the buttons clear of it, and the key legend, which speaks of
// the keys or of the on-screen buttons, stays closed once closed and comes back with Keys.
// Screenshots of each window with its legend go to build-web/shots/.
//
// Run: node --test tests/browser/layout.test.mjs (after make web; make test runs it).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import * as h from "./harness.mjs";

// Each window: its size, whether it is a phone's touch screen, then what its layout promises.
// minHeight: the canvas is at least this tall, legend open or closed; fullWidth: the canvas
// spans the window; under: every touch button lies below the canvas; aside: the arrows left of
// it, Enter right of it; grows: the canvas is larger with the legend closed.
const windows = [
  // A wide desktop window keeps the picture it had before the legend (753 px over a 47 px bar),
  // the legend beside it.
  { name: "desktop", size: [1280, 800], minHeight: 753 },
  // A 4:3 one has no room beside the picture: the legend goes under it until it is closed.
  { name: "desktop-4x3", size: [1024, 768], minHeight: 600, grows: true },
  // A phone on its side gives the picture its whole height (as near as whole pixels allow)...
  { name: "landscape", size: [844, 390], phone: true, minHeight: 390, aside: true },
  { name: "landscape-small", size: [740, 360], phone: true, minHeight: 355, aside: true },
  // ...unless that leaves the buttons too little room: then the picture gives way.
  { name: "landscape-narrow", size: [667, 375], phone: true, minHeight: 310, aside: true },
  { name: "portrait", size: [390, 844], phone: true, fullWidth: true, under: true },
  // A small phone: the picture is a fraction of a pixel tall, and the legend must make room.
  { name: "portrait-small", size: [375, 667], phone: true, fullWidth: true, under: true },
];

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
    };
  });
}

const overlaps = (a, b) =>
  a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

// What every window promises, then what its row asks.
function checkLayout(row, { canvas, touch, bar, legend }) {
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
  // Where the legend lies over the picture it leaves the menu in sight (the page's pixels are
  // taller than wide at 4:3).
  const [sx, sy] = [canvas.w / h.width, canvas.h / h.height];
  const menu = {
    left: canvas.left + h.menuBox.left * sx,
    right: canvas.left + (h.menuBox.right + 1) * sx,
    top: canvas.top + h.menuBox.top * sy,
    bottom: canvas.top + (h.menuBox.bottom + 1) * sy,
  };
  if (legend) assert.ok(!overlaps(legend, menu), `${where}: the legend hides the menu`);
  if (row.minHeight)
    assert.ok(canvas.h >= row.minHeight, `${where}, ${row.minHeight} px tall wanted`);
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
    server = await h.servePage();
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
      t.diagnostic(`screenshot: ${await h.screenshot(page, `legend-${row.name}.png`)}`);

      await page.click("#legend-close");
      const closed = await layout(page);
      assert.equal(closed.legend, undefined, "the legend did not close");
      checkLayout(row, closed);
      if (row.grows)
        assert.ok(closed.canvas.h > open.canvas.h, "the picture did not take the legend's room");
      t.diagnostic(`canvas ${closed.canvas.w}x${closed.canvas.h} without it`);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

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
