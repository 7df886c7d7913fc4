// How busy the page keeps the machine while it waits on the title screen: the page's main
// thread (Chromium's own task and script time) and every process of the browser, over a
// stretch of idle title (20 s unless given, in seconds, as the argument; the story comes after
// about 25 s). Opt-in, not part of make test:
//   node tests/browser/idle.mjs [SECONDS] [--draw=webgl2] [--with-gpu] [--naive] [--record]
// --draw=webgl2 has the page draw with WebGL2 instead of on a 2D canvas; --with-gpu launches
// Chromium without --disable-gpu; --naive measures naive.html instead of the game: a page that
// repaints its whole canvas 60 times a second, for a baseline; --record measures the title
// while the Record button records it.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import * as h from "./harness.mjs";
import { serve } from "./serve.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));

const options = process.argv.slice(2).filter((a) => a.startsWith("--"));
const [secondsArg] = process.argv.slice(2).filter((a) => !a.startsWith("--"));
const seconds = Number(secondsArg ?? 20);
const known = ["--draw=webgl2", "--with-gpu", "--naive", "--record"];
const naive = options.includes("--naive");
if (!(seconds > 0 && seconds <= 24) || options.some((o) => !known.includes(o))) {
  console.error(
    "usage: node idle.mjs [SECONDS] [--draw=webgl2] [--with-gpu] [--naive] [--record]," +
      " SECONDS at most 24 (the story starts soon after)",
  );
  process.exit(2);
}

const ticksPerSecond = 100; // USER_HZ on Linux

// CPU ticks (user + system) of every process below this one: the browser and its helpers.
function browserTicks() {
  const parent = new Map();
  const ticks = new Map();
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${name}/stat`, "utf8");
    } catch {
      continue; // ended meanwhile
    }
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    parent.set(Number(name), Number(fields[1]));
    ticks.set(Number(name), Number(fields[11]) + Number(fields[12]));
  }
  let total = 0;
  for (const [pid, count] of ticks) {
    for (let p = pid; p > 1; p = parent.get(p) ?? 0)
      if (parent.get(p) === process.pid) {
        total += count;
        break;
      }
  }
  return total;
}

async function metrics(cdp) {
  const { metrics } = await cdp.send("Performance.getMetrics");
  return Object.fromEntries(metrics.map((m) => [m.name, m.value]));
}

const server = naive ? await serve(here) : await h.servePage();
const browser = await h.launchBrowser({ withGpu: options.includes("--with-gpu") });
try {
  const url = naive
    ? server.url + "naive.html"
    : server.url + (options.includes("--draw=webgl2") ? "?draw=webgl2" : "");
  const { page, context, errors } = await h.openPage(browser, url);
  if (!naive) {
    await page.waitForFunction(() => window.manafall?.started, null, { timeout: 30000 });
    await page.keyboard.press("Escape");
    await h.waitForMenu(page, h.nativeMenu());
    if (options.includes("--record")) await page.click("#record");
  }
  const cdp = await context.newCDPSession(page);
  await cdp.send("Performance.enable");

  const start = { m: await metrics(cdp), game: await h.gameState(page), ticks: browserTicks() };
  const wall = performance.now();
  await page.waitForTimeout(seconds * 1000);
  const end = { m: await metrics(cdp), game: await h.gameState(page), ticks: browserTicks() };
  const elapsed = (performance.now() - wall) / 1000;

  const share = (name) => (100 * (end.m[name] - start.m[name])) / elapsed;
  const browserShare = (100 * (end.ticks - start.ticks)) / ticksPerSecond / elapsed;
  const frames = end.game.frames - start.game.frames;
  const virtual = (end.game.virtualMs - start.game.virtualMs) / 1000;
  if (end.game.ended !== null || errors.length)
    throw new Error(`the page did not stay on the title: ${JSON.stringify(end.game)} ${errors}`);
  const drawing = end.game.drawing;
  console.log(
    `idle ${naive ? "(naive.html)" : "on the title"} for ${elapsed.toFixed(1)} s` +
      ` in headless Chromium ${browser.version()}` +
      ` (${options.includes("--with-gpu") ? "without" : "with"} --disable-gpu),` +
      ` drawing with ${drawing}${end.game.recording ? ", recording" : ""}:`,
  );
  console.log(
    `  page main thread busy ${share("TaskDuration").toFixed(2)} % (TaskDuration),` +
      ` script ${share("ScriptDuration").toFixed(2)} % (ScriptDuration)`,
  );
  console.log(`  all browser processes ${browserShare.toFixed(2)} % of one core`);
  console.log(
    `  ${frames} pictures drawn (${(frames / elapsed).toFixed(1)} a second),` +
      ` virtual time ${virtual.toFixed(2)} s`,
  );
} finally {
  await browser.close();
  await server.close();
}
