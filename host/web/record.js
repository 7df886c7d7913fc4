// The Record button: the picture as a WebM video, until the button is pressed again or the game
// ends, saved as manafall-NNNN.webm. The video is a copy of the canvas at 1600x1200: 4:3 as the
// monitors showed the page, each page pixel a whole 5x6 block (as in the window's screenshots),
// drawn without smoothing so the blocks stay sharp. The copy is drawn and a video frame taken
// each time the page draws, and only then: every palette step of a fade becomes a frame of its
// own at the moment it was shown, and a still picture costs nothing.
"use strict";
(() => {
  const scale = { x: 5, y: 6 };
  const button = document.getElementById("record");
  // VP8 first: as sharp as VP9 at this rate of bits, and its encoder keeps the machine 10 to
  // 20 % less busy.
  const types = ["video/webm;codecs=vp8", "video/webm;codecs=vp9", "video/webm"];
  const type =
    window.MediaRecorder && HTMLCanvasElement.prototype.captureStream
      ? types.find((t) => MediaRecorder.isTypeSupported(t))
      : undefined;
  if (!type) {
    button.hidden = true; // this browser cannot record a canvas
    return;
  }
  // The page's canvas, looked up when needed: the drawer may have put a copy in its place.
  const screen = () => document.getElementById("screen");
  let recording = null;
  let saved = 0;

  function takeFrame() {
    const { context, track } = recording;
    context.drawImage(screen(), 0, 0, 320 * scale.x, 200 * scale.y);
    track.requestFrame();
  }

  function start() {
    const copy = document.createElement("canvas");
    copy.width = 320 * scale.x;
    copy.height = 200 * scale.y;
    const context = copy.getContext("2d", { alpha: false });
    context.imageSmoothingEnabled = false;
    const stream = copy.captureStream(0); // frames only when asked for
    const [track] = stream.getVideoTracks();
    // Enough bits that the blocks' edges stay sharp while the picture moves.
    const recorder = new MediaRecorder(stream, { mimeType: type, videoBitsPerSecond: 8000000 });
    const chunks = [];
    recorder.addEventListener("dataavailable", (event) => {
      if (event.data.size > 0) chunks.push(event.data);
    });
    recorder.addEventListener("stop", () => {
      track.stop();
      save(new Blob(chunks, { type: "video/webm" }));
    });
    recording = { context, track, recorder };
    recorder.start(1000); // handed over a second at a time, not all at the stop
    takeFrame(); // once the recorder runs, or the first picture is lost
    button.textContent = "Stop recording";
    window.manafall.recording = true;
  }

  function stop() {
    // The picture as it is now ends the video, so it lasts until the moment it was stopped.
    takeFrame();
    recording.recorder.stop();
    recording = null;
    button.textContent = "Record";
    window.manafall.recording = false;
  }

  function save(blob) {
    saveFile(blob, "manafall-" + String(++saved).padStart(4, "0") + ".webm");
  }

  button.addEventListener("click", () => (recording ? stop() : start()));
  // The canvas's events bubble to the page even after the drawer replaced it.
  document.addEventListener("drawn", () => recording && takeFrame(), true);
  document.addEventListener("ended", () => recording && stop(), true);
  window.manafall.recording = false;
})();
