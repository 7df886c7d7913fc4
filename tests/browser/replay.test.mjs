// Key files between the page and the desktop: a session played in the page, saved with "Save
// keys" and replayed headless ends in the page's very state, byte for byte; a headless
// recording replayed in the page (from the address, the file picker or a drop) ends in the
// headless run's state; the person's keys go nowhere during a replay; and a faulty file is
// refused with the desktop's own message. Screenshots and the compared files go to
// build-web/shots/replay/.
//
// The page keeps the browser's real clock here (a replay is paced as it was played), so the
// runs are a few virtual seconds long.
//
// Run: node --test tests/browser/replay.test.mjs (after make web; make test runs it).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import * as h from "./harness.mjs";

const stateBytes = 65536 + 768;
const shots = path.join(h.shotsDir, "replay");

let server;
let browser;

// The native game in a folder of its own: its status, standard error and the end's raw state.
function native(args, files = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "manafall-replay-"));
  try {
    for (const [name, text] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), text);
    const run = spawnSync(
      path.join(h.nativeDir, "manafall"),
      ["--headless", "--data", h.nativeDir, "--snapshot", "end.raw", ...args],
      { cwd: dir, encoding: "latin1" },
    );
    const kept = {};
    for (const name of fs.readdirSync(dir)) kept[name] = fs.readFileSync(path.join(dir, name));
    return { status: run.status, stderr: run.stderr, end: kept["end.raw"] ?? null, files: kept };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const started = (page) => h.waitInPage(page, () => window.manafall?.started, null, 30000);

// The page's state and virtual time, read in one go.
const pageState = (page) =>
  page.evaluate(() => ({
    state: Array.from(window.manafall.state()),
    us: window.manafall.virtualUs,
  }));

// Clicks Save keys; resolves to the file's text, the page's state as the file ends, and the
// downloaded file.
async function saveKeys(page) {
  const download = page.waitForEvent("download");
  const saved = await page.evaluate(
    () =>
      new Promise((resolve) => {
        document.addEventListener(
          "manafall-keys-saved",
          (event) =>
            resolve({
              text: event.detail.text,
              state: Array.from(window.manafall.state()),
              us: window.manafall.virtualUs,
            }),
          { once: true },
        );
        document.getElementById("save-keys").click();
      }),
  );
  const file = await download;
  return { ...saved, name: file.suggestedFilename(), bytes: fs.readFileSync(await file.path()) };
}

const maxMs = (text) => Number(/^# max-ms (\d+)$/m.exec(text)?.[1]);

function sameState(pageBytes, nativeBytes, what) {
  assert.equal(nativeBytes?.length, stateBytes, `${what}: the native run left no raw snapshot`);
  const a = Buffer.from(pageBytes);
  const first = a.findIndex((byte, i) => byte !== nativeBytes[i]);
  assert.ok(first < 0, `${what}: the states differ first at byte ${first}`);
}

// A headless recording of a few seconds: the intro cut short, the explorer, a few moves.
const recorded = native([
  "--clock", "4242",
  "--keys", "@150:esc,@1300:enter,@2900:down,@3100:right,@3150:right,@3400:up",
  "--max-ms", "3800",
  "--record-keys", "run.keys",
]);

// A picked or dropped file that the page can play reloads it; one it cannot play is refused
// with a message. Resolves once either has happened, so that nothing is read from the page
// that is going away.
const settled = (page) =>
  Promise.race([
    page.waitForEvent("load", { timeout: 120000 }),
    page.waitForSelector("#replay-message", { state: "visible", timeout: 120000 }),
  ]);

// How a key file reaches the page; each starts a fresh game that replays it.
const ways = {
  async address(page, name, text) {
    // Named as a desktop run is given it, so messages name it alike.
    await page.route(new URL(name, server.url).href, (route) =>
      route.fulfill({ status: 200, contentType: "text/plain", body: text }),
    );
    await page.goto(`${server.url}?keys=${name}`);
  },
  async picker(page, name, text) {
    await started(page);
    const buffer = Buffer.from(text);
    const done = settled(page);
    await page.setInputFiles("#keys-file", { name, mimeType: "text/plain", buffer });
    await done;
  },
  async drop(page, name, text) {
    await started(page);
    const done = settled(page);
    await page.evaluate(
      ({ name, text }) => {
        const data = new DataTransfer();
        data.items.add(new File([text], name, { type: "text/plain" }));
        const drop = new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true });
        document.getElementById("screen").dispatchEvent(drop);
      },
      { name, text },
    );
    await done;
  },
};

// Waits for a replay with an end to reach it; resolves to the page's state there.
async function replayEnd(page, ms) {
  await h.waitInPage(page, () => (window.manafall?.ended ?? null) !== null, null, ms + 20000);
  const status = await page.evaluate(() => window.manafall.ended);
  assert.equal(status, 0, "the replay's end stops the run");
  assert.match(await page.textContent("#status"), /The replay has ended/);
  return pageState(page);
}

describe("key files from page to desktop and back", { concurrency: true, timeout: 600000 }, () => {
  before(async () => {
    assert.equal(recorded.status, 0, recorded.stderr);
    fs.mkdirSync(shots, { recursive: true });
    server = await h.servePage();
    browser = await h.launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await server?.close();
  });

  test("a page session saved and replayed headless ends in the page's state", async (t) => {
    const { page, errors, context } = await h.openPage(browser, server.url);
    await started(page);
    await page.keyboard.press("Escape");
    await page.waitForTimeout(900);
    await page.keyboard.press("Enter");
    await page.waitForTimeout(1600);
    await page.keyboard.press("ArrowDown");
    await page.waitForTimeout(300);
    // Held long enough for the PC's own repeat, and saved while the map moves, where a key
    // given a frame early or late shows.
    // Held for 700 ms of the game's time, whatever that takes on this machine: the first repeat
    // comes after 500.
    const { virtualMs: heldAt } = await h.gameState(page);
    await page.keyboard.down("ArrowRight");
    await h.waitInPage(page, (ms) => window.manafall.virtualMs > ms + 700, heldAt, 30000);
    const saved = await saveKeys(page);
    await page.keyboard.up("ArrowRight");
    assert.match(saved.name, /^manafall-keys-\d{4}-\d\d-\d\d-\d{6}\.txt$/);
    assert.equal(saved.bytes.toString("latin1"), saved.text, "the download is the file");
    assert.match(saved.text, /^# manafall keys: replay with manafall --keys-file FILE\n/);
    assert.match(saved.text, /^# clock \d+\n/m);
    assert.match(saved.text, /esc.*enter.*down.*right.*right/s, "the keys pressed, repeats too");
    // The file ends at the first whole millisecond after the moment the page stood at.
    const end = maxMs(saved.text);
    const after = end * 1000 - saved.us;
    assert.ok(after > 0 && after <= 1000, `max-ms ${end}, the page at ${saved.us} us`);

    const replayed = native(["--keys-file", "saved.keys"], { "saved.keys": saved.text });
    assert.equal(replayed.status, 0, replayed.stderr);
    sameState(saved.state, replayed.end, "page and headless replay");
    // Without the keys the run would be elsewhere: the comparison tells runs apart.
    const clock = /^# clock (\d+)$/m.exec(saved.text)[1];
    const unkeyed = native(["--clock", clock, "--max-ms", String(end)]);
    assert.notDeepEqual(Buffer.from(saved.state), unkeyed.end, "the keys changed nothing");

    fs.writeFileSync(path.join(shots, "page-session.keys"), saved.text);
    fs.writeFileSync(path.join(shots, "page-state.raw"), Buffer.from(saved.state));
    fs.writeFileSync(path.join(shots, "native-replay-end.raw"), replayed.end);
    t.diagnostic(`files: ${shots}/page-session.keys, page-state.raw, native-replay-end.raw`);
    assert.deepEqual(errors, []);
    await context.close();
  });

  for (const way of Object.keys(ways))
    test(`a headless recording replayed in the page (${way}) ends in its state`, async () => {
      const { page, errors, context } = await h.openPage(browser, server.url);
      const text = recorded.files["run.keys"].toString("latin1");
      await ways[way](page, "run.keys", text);
      await started(page);
      assert.equal(await page.evaluate(() => window.manafall.replaying), true);
      const end = await replayEnd(page, maxMs(text));
      assert.equal(end.us, maxMs(text) * 1000);
      sameState(end.state, recorded.end, `replayed by ${way}`);
      // Saved after the end, the replay's keys are the file's, and it stops where it did.
      const again = await saveKeys(page);
      assert.equal(again.text, text);
      assert.deepEqual(errors, []);
      await context.close();
    });

  test("during a replay the person's keys go nowhere", async (t) => {
    const { page, errors, context } = await h.openPage(browser, server.url);
    const text = recorded.files["run.keys"].toString("latin1");
    await ways.address(page, "run.keys", text);
    await started(page);
    assert.equal(await page.textContent("#status"), "Replaying keys");
    assert.equal(await page.textContent("#replay-note"), "Replaying keys");
    assert.ok(await page.isVisible("#replay-note"));
    // The note keeps to a corner of the picture.
    const box = (selector) => page.locator(selector).boundingBox();
    const [note, picture] = await Promise.all([box("#replay-note"), box("#screen")]);
    const share = (note.width * note.height) / (picture.width * picture.height);
    assert.ok(share < 0.05, `the note covers ${(100 * share).toFixed(1)} % of the picture`);
    assert.ok(note.x >= picture.x && note.y >= picture.y, "the note is off the picture");
    await page.locator("#screen").screenshot({ path: path.join(shots, "replaying-picture.png") });
    t.diagnostic(`screenshot: ${await h.screenshot(page, "replay/replaying.png")}`);
    for (const key of ["Enter", "ArrowLeft", "ArrowUp", "Escape", "Enter", "m", "Space"]) {
      await page.keyboard.press(key);
      await page.waitForTimeout(150);
    }
    const end = await replayEnd(page, maxMs(text));
    sameState(end.state, recorded.end, "a replay with keys pressed");
    assert.equal((await saveKeys(page)).text, text, "a pressed key was given to the game");
    t.diagnostic(`screenshot: ${await h.screenshot(page, "replay/replay-ended.png")}`);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("a replay without an end gives the game to the person once its keys are over", async () => {
    const { page, errors, context } = await h.openPage(browser, server.url);
    await ways.picker(page, "intro.keys", "@150:esc\n");
    await started(page);
    await h.waitInPage(page, () => !window.manafall.replaying, null, 10000);
    assert.equal(await page.textContent("#status"), "Playing");
    assert.equal(await page.isVisible("#replay-note"), false);
    await page.waitForTimeout(1000);
    await page.keyboard.press("Enter");
    await page.waitForTimeout(1500);
    const saved = await saveKeys(page);
    // A file without a clock line replays with clock 0, as headless runs it.
    assert.match(saved.text, /^# clock 0\n@150:esc,@\d+:enter\n# max-ms \d+\n$/m);
    const replayed = native(["--keys-file", "saved.keys"], { "saved.keys": saved.text });
    sameState(saved.state, replayed.end, "the person's game after a replay");
    assert.deepEqual(errors, []);
    await context.close();
  });

  // A picked or dropped file is played once: the page it reloads into plays it, and whatever
  // comes after (Play again at its end, or a reload) is a fresh game of the person's own.
  for (const [way, after] of [
    ["picker", "Play again"],
    ["drop", "reload"],
    ["picker", "reload"],
  ])
    test(`after a replay from the ${way}, ${after} starts a fresh game`, async () => {
      const { page, errors, context } = await h.openPage(browser, server.url);
      await ways[way](page, "short.keys", "@150:esc\n# max-ms 400\n");
      await started(page);
      // The page it reloaded into plays the file (it may be over already on a busy machine).
      assert.equal(await page.evaluate(() => window.manafall.replay?.name), "short.keys");
      await replayEnd(page, 400);
      const reloaded = page.waitForEvent("load");
      if (after === "reload") await page.reload();
      else await page.click("#restart");
      await reloaded;
      await started(page);
      assert.equal(await page.evaluate(() => window.manafall.replay), undefined);
      assert.notEqual(await page.evaluate(() => window.manafall.replaying), true);
      assert.equal(await page.textContent("#status"), "Playing");
      assert.equal(await page.isVisible("#replay-note"), false);
      // A second of the fresh game: a replay would have stopped at 400 ms.
      await h.waitInPage(page, () => window.manafall.virtualMs > 1000, null, 20000);
      assert.equal(await page.evaluate(() => window.manafall.ended), null);
      assert.deepEqual(errors, []);
      await context.close();
    });

  // What the desktop says of each file, word for word, the page says too.
  const faulty = [
    { name: "bad-key.keys", text: "@100:esc\n@200:enter,nokey\n" },
    { name: "bad-time.keys", text: "# clock 7\n@x:enter\n" },
    { name: "two-ends.keys", text: "# max-ms 500\nenter\n# max-ms 600\n" },
    { name: "bad-clock.keys", text: "# clock 99999999999\n" },
  ];
  for (const [n, { name, text }] of faulty.entries())
    test(`a faulty key file is refused with the desktop's message: ${name}`, async () => {
      const desktop = native(["--keys-file", name], { [name]: text });
      assert.equal(desktop.status, 2);
      const said = desktop.stderr.trim().replace(/^manafall: /, "");
      // By the picker (the game goes on) and by the address (no game starts).
      const way = n % 2 ? "picker" : "address";
      const { page, errors, context } = await h.openPage(browser, server.url);
      await ways[way](page, name, text);
      await page.waitForSelector("#replay-message", { state: "visible", timeout: 30000 });
      assert.equal(await page.textContent("#replay-message-text"), said);
      if (way === "picker") {
        assert.equal(await page.textContent("#status"), "Playing");
        assert.equal(await page.evaluate(() => window.manafall.replaying), false);
      } else {
        assert.equal(await page.evaluate(() => window.manafall.started), false);
        if (n === 0) await h.screenshot(page, "replay/refused.png");
      }
      assert.deepEqual(errors, []);
      await context.close();
    });

  // The page keeps a replay's file over the reload and in its memory: up to 1 MiB.
  for (const size of [1 << 20, (1 << 20) + 1])
    test(`a key file of ${size} bytes is ${size > 1 << 20 ? "refused" : "played"}`, async () => {
      const head = "# max-ms 10\n";
      const text = head + "# " + "-".repeat(size - head.length - 3) + "\n";
      assert.equal(text.length, size);
      const { page, errors, context } = await h.openPage(browser, server.url);
      await ways.picker(page, "big.keys", text);
      if (size > 1 << 20) {
        await page.waitForSelector("#replay-message", { state: "visible", timeout: 30000 });
        assert.equal(
          await page.textContent("#replay-message-text"),
          "cannot read key file big.keys: larger than 1 MiB, too large for the page",
        );
      } else {
        await h.waitInPage(page, () => window.manafall?.ended === 0, null, 30000);
      }
      assert.deepEqual(errors, []);
      await context.close();
    });

  // Refused once it is known to be too long: at once when the answer says its length, else at
  // the first byte past 1 MiB; either way the page reads no more of it.
  for (const declared of [1.5e9, undefined])
    test(`a key file longer than the page takes (${declared ?? "endless"}) is not read`, async () => {
      const flooding = h.flood(declared);
      const flooded = await h.servePageWith({ "/huge.keys": flooding.answer });
      const { page, errors, context } = await h.openPage(browser, `${flooded.url}?keys=huge.keys`);
      try {
        await page.waitForSelector("#replay-message", { state: "visible", timeout: 30000 });
        assert.equal(
          await page.textContent("#replay-message-text"),
          "cannot read key file huge.keys: larger than 1 MiB, too large for the page",
        );
        assert.equal(await page.evaluate(() => window.manafall.started), false);
        // What was on its way in the network's buffers, at most.
        assert.ok(flooding.sent() < 32 << 20, `${flooding.sent()} bytes were sent`);
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
        await flooded.close();
      }
    });

  test("an empty ?keys= is said to name no file", async () => {
    const { page, errors, context } = await h.openPage(browser, `${server.url}?keys=`);
    await page.waitForSelector("#replay-message", { state: "visible", timeout: 30000 });
    assert.equal(
      await page.textContent("#replay-message-text"),
      "no key file named: ?keys= wants the address of one, as in ?keys=run.keys",
    );
    assert.equal(await page.evaluate(() => window.manafall.started), false);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("a key file from another site is refused", async () => {
    const { page, errors, context } = await h.openPage(
      browser,
      `${server.url}?keys=${encodeURIComponent("https://example.invalid/run.keys")}`,
    );
    await page.waitForSelector("#replay-message", { state: "visible", timeout: 30000 });
    assert.match(
      await page.textContent("#replay-message-text"),
      new RegExp(
        "^cannot read key file https://example\\.invalid/run\\.keys: key files are played only " +
          "from this page's own site \\(http://[^)]+\\), not from https://example\\.invalid$",
      ),
    );
    assert.equal(await page.evaluate(() => window.manafall.started), false);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
