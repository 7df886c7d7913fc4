// The page's ?vanilla: the game as its files describe it, through the same switch as the
// native --vanilla. From the explorer's entry, two presses of Left and then Right: by default
// Right moves the map back, in a vanilla page it is refused and the picture stays where the
// Lefts left it. The pictures are the native build's (default), which a vanilla page shows
// too, but for the few pixels of the title's yellow ramp.
//
// Run: node --test tests/browser/vanilla.test.mjs (after make web; make test runs it).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import * as h from "./harness.mjs";

// Below the explorer's top rows, where the map is drawn.
const mapTop = 20;

let server;
let browser;
const ref = {};

describe("the page's vanilla switch", { concurrency: true, timeout: 180000 }, () => {
  before(async () => {
    ref.menu = h.nativeMenu();
    const [entry, twoLefts, thenRight] = h.nativePictures({
      keys: "@100:esc,@3000:enter,@4500:left,@5500:left,@6500:right",
      times: [4400, 6400, 7500],
    });
    Object.assign(ref, { entry, twoLefts, thenRight });
    // A refused Right could not be told from a move if the pictures were alike.
    assert.ok(h.likeness(twoLefts, thenRight, mapTop) < 0.8, "Right should move the map back");
    server = await h.servePage();
    browser = await h.launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await server?.close();
  });

  for (const vanilla of [false, true]) {
    const what = vanilla ? "with ?vanilla Right is refused" : "by default Right moves";
    test(`after two Lefts from the explorer's entry, ${what}`, async (t) => {
      const url = vanilla ? new URL("?vanilla", server.url).href : server.url;
      const { page, errors, context } = await h.openPage(browser, url);
      await h.waitInPage(page, () => window.manafall?.started, null, 30000);
      await h.tap(page, "Escape");
      await h.waitForMenu(page, ref.menu);
      await h.tap(page, "Enter");
      const settled = (picture, seen) =>
        h.waitForPicture(page, h.wholePicture(picture), {
          what: seen,
          share: 0.95,
          timeout: 10000,
        });
      await settled(ref.entry, "the explorer's first picture");
      await h.tap(page, "ArrowLeft");
      await h.tap(page, "ArrowLeft");
      await settled(ref.twoLefts, "the map two moves to the left");

      await h.tap(page, "ArrowRight");
      if (!vanilla) {
        await settled(ref.thenRight, "the map moved back by Right");
      } else {
        // A second of virtual time is far longer than a move's 11 frames.
        const { virtualMs } = await h.gameState(page);
        await h.waitInPage(page, (ms) => window.manafall.virtualMs > ms + 1000, virtualMs, 10000);
        const now = await h.readPicture(page);
        const stayed = h.likeness(now, ref.twoLefts);
        assert.ok(stayed > 0.95, `the picture is ${(100 * stayed).toFixed(1)} % the one before`);
        assert.ok(h.likeness(now, ref.thenRight, mapTop) < 0.8, "the map moved after all");
        t.diagnostic(`screenshot: ${await h.screenshot(page, "vanilla-refused-right.png")}`);
      }
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});
