// The Record button: the picture as a WebM video, until the button is pressed again or the game
// ends, saved as manafall-NNNN.webm. The video is the canvas at 1600x1200, as Save picture has
// it (page.js's largePicture): 4:3 as the monitors showed the page, each page pixel a whole 5x6
// block (as in the window's screenshots), scaled without smoothing so the blocks stay sharp. A
// frame is taken each time the page draws, and only then, stamped with the game's own time: every
// palette step of a fade is a frame of its own at the moment the game showed it, and a still
// picture costs nothing.
//
// Every frame taken is in the video, however far the encoder falls behind a busy machine:
// pictures wait for it (small, as the page has them), and a stop saves once the encoder has
// finished them all. A browser's own real-time recorder drops the frames it has no time for,
// and those it still holds when stopped, so a video would end before the moment it was stopped.
"use strict";
(() => {
  const size = largeSize;
  const codecs = [
    { codec: "vp8", codecId: "V_VP8" },
    { codec: "vp09.00.10.08", codecId: "V_VP9" },
  ];
  // Enough bits that the blocks' edges stay sharp while the picture moves.
  const bitrate = 8000000;
  // A key frame at least this often, so that a player can seek.
  const keyEveryMs = 2000;
  // Pictures waiting for a busy encoder, at most: 256 KB each, about three seconds of the game
  // at its fastest. Past that a new picture takes the place of the newest one waiting.
  const longestQueue = 240;
  // Pictures handed to the encoder and not yet encoded, at most (each 7.7 MB at full size).
  const encoding = 2;

  const button = document.getElementById("record");
  button.hidden = true; // until the browser is known to encode one of the codecs
  // The page's canvas, looked up when needed: the drawer may have put a copy in its place.
  const screen = () => document.getElementById("screen");
  let recording = null;
  let saved = 0;
  let chosen = null;
  // The game's time of the latest picture, and the page's moment of it: the game's time now.
  const latest = { virtualMs: 0, pageMs: performance.now() };
  const gameMsNow = () => latest.virtualMs + (performance.now() - latest.pageMs);

  // The picture as the page shows it now, stamped `ms` after the recording's start.
  function takeFrame(ms) {
    const { small, queue } = recording;
    const picture = { ms: Math.round(ms), pixels: null };
    const last = recording.lastTaken;
    // Within the millisecond of the one before (a stop just after a picture, the game ahead of
    // the page's clock): the later picture is the one shown, in place of the earlier if that
    // still waits, else a millisecond after it.
    if (last && picture.ms <= last.ms) {
      const waiting = queue.at(-1) === last;
      if (waiting) queue.pop();
      picture.ms = waiting ? last.ms : last.ms + 1;
    }
    recording.lastTaken = picture;
    // The encoder free and nothing waiting, as on a machine that keeps up: straight from the
    // canvas. Else a copy of the picture waits its turn.
    if (!queue.length && hasRoom(recording)) {
      encode(recording, picture.ms, screen());
      return;
    }
    small.drawImage(screen(), 0, 0);
    picture.pixels = small.getImageData(0, 0, pageWidth, pageHeight);
    if (queue.length >= longestQueue) queue.pop();
    queue.push(picture);
    feed(recording);
  }

  const hasRoom = (r) => r.encoder.state === "configured" && r.encoder.encodeQueueSize < encoding;

  function feed(r) {
    while (r.queue.length && hasRoom(r)) {
      const { ms, pixels } = r.queue.shift();
      r.small.putImageData(pixels, 0, 0);
      encode(r, ms, r.small.canvas);
    }
  }

  // A picture of the page's size, scaled to the video's without smoothing, as the frame at `ms`.
  function encode(r, ms, picture) {
    r.large.draw(picture);
    const frame = new VideoFrame(r.large.canvas, { timestamp: ms * 1000 });
    const key = r.lastKeyMs === null || ms - r.lastKeyMs >= keyEveryMs;
    if (key) r.lastKeyMs = ms;
    r.encoder.encode(frame, { keyFrame: key });
    frame.close();
  }

  function start() {
    const small =
      new OffscreenCanvas(pageWidth, pageHeight).getContext("2d", { willReadFrequently: true });
    const large = largePicture();
    const r = {
      small,
      large,
      queue: [],
      frames: [],
      lastTaken: null,
      lastKeyMs: null,
      startMs: gameMsNow(),
      failed: null,
    };
    r.encoder = new VideoEncoder({
      output: (chunk) => {
        const data = new Uint8Array(chunk.byteLength);
        chunk.copyTo(data);
        r.frames.push({ ms: Math.round(chunk.timestamp / 1000), key: chunk.type === "key", data });
      },
      error: (error) => {
        r.failed = error;
        statusText.textContent = `The recording stopped: ${error.message}`;
        if (recording === r) stop();
      },
    });
    r.encoder.configure({ codec: chosen.codec, ...size, bitrate, latencyMode: "quality" });
    r.encoder.addEventListener("dequeue", () => feed(r));
    recording = r;
    takeFrame(0);
    button.textContent = "Stop recording";
    window.manafall.recording = true;
  }

  // Hands the encoder every picture still waiting, waits for it to finish them, and saves.
  async function finish(r) {
    try {
      while (!r.failed && r.queue.length) {
        feed(r);
        await r.encoder.flush();
      }
      // The encoder's dequeue events hand it pictures during a flush, which that flush does not
      // wait for; with none left waiting, one more flush covers them all.
      if (!r.failed) await r.encoder.flush();
    } catch (error) {
      r.failed ??= error; // the encoder's own error said why
    }
    if (r.encoder.state !== "closed") r.encoder.close();
    // After a failure, what was encoded up to it is kept.
    if (!r.frames.length) return;
    const durationMs = r.frames.at(-1).ms;
    save(webmVideo({ codecId: chosen.codecId, ...size, frames: r.frames, durationMs }));
  }

  function stop() {
    // The picture as it is now ends the video, so it lasts until the moment it was stopped.
    if (!recording.failed) takeFrame(gameMsNow() - recording.startMs);
    finish(recording);
    recording = null;
    button.textContent = "Record";
    window.manafall.recording = false;
  }

  function save(blob) {
    saveFile(blob, "manafall-" + String(++saved).padStart(4, "0") + ".webm");
  }

  button.addEventListener("click", () => {
    if (recording) stop();
    else if (chosen) start();
  });
  // The game's time as the page last heard it, from a picture or the game's end.
  const heard = () => {
    latest.virtualMs = window.manafall.virtualMs;
    latest.pageMs = performance.now();
  };
  // The canvas's events bubble to the page even after the drawer replaced it.
  document.addEventListener(
    "drawn",
    () => {
      heard();
      if (recording) takeFrame(latest.virtualMs - recording.startMs);
    },
    true,
  );
  document.addEventListener(
    "ended",
    () => {
      heard();
      if (recording) stop();
    },
    true,
  );
  window.manafall.recording = false;

  // Which of the codecs the browser encodes, as a list of true and false. Asking holds up the
  // thread that asks for some 50 ms, so a worker of its own asks; where there is none to be had,
  // the page itself.
  async function encodable(asked) {
    const inPage = async () => {
      const answers = [];
      for (const config of asked)
        answers.push((await VideoEncoder.isConfigSupported(config)).supported);
      return answers;
    };
    const code = `onmessage = async ({ data }) => {
      if (!self.VideoEncoder) return postMessage(null);
      const answers = [];
      for (const config of data) answers.push((await VideoEncoder.isConfigSupported(config)).supported);
      postMessage(answers);
    };`;
    let worker;
    try {
      const address = URL.createObjectURL(new Blob([code], { type: "text/javascript" }));
      worker = new Worker(address);
      URL.revokeObjectURL(address);
    } catch {
      return inPage();
    }
    const answers = await new Promise((resolve) => {
      worker.onmessage = ({ data }) => resolve(data);
      worker.onerror = () => resolve(null);
      worker.postMessage(asked);
    });
    worker.terminate();
    return answers ?? inPage();
  }

  // Encoding needs a secure page (https, or this machine's own address) and a browser with
  // WebCodecs; without them there is no Record button. Asked after the first picture, which
  // nothing of this waits for.
  const drawnOnce = new Promise(
    (resolve) => document.addEventListener("drawn", resolve, { capture: true, once: true }),
  );
  (async () => {
    if (!window.VideoEncoder) return;
    await drawnOnce;
    const answers = await encodable(codecs.map((c) => ({ codec: c.codec, ...size, bitrate })));
    const found = codecs.findIndex((_, i) => answers[i]);
    if (found < 0) return;
    chosen = codecs[found];
    button.hidden = false;
  })()
    .catch(() => {});
})();
