// The page's side of the web host: the canvas, the keys, the buttons and what the page shows
// of the game. Loaded after draw.js; manafall.js, which offline.js may have run already, calls
// the Module functions defined here once the game runs, which is only after this script. The
// canvas says "drawn" after each picture and "ended" at the game's end.
"use strict";
// What the page knows of the game, for people and for tests.
window.manafall = {
  started: false,
  frames: 0,
  ended: null,
  virtualMs: 0,
};

// A 2D canvas; ?draw=webgl2 asks for WebGL2 (see draw.js).
const drawer = makeDrawer(
  document.getElementById("screen"),
  new URLSearchParams(location.search).get("draw"),
);
const canvas = drawer.canvas;
window.manafall.drawing = drawer.kind;
const statusText = document.getElementById("status");
// The status has room of its own, and one too long for it ends in "...": the whole of it shows
// on hovering, whichever script said it.
new MutationObserver(() => (statusText.title = statusText.textContent)).observe(statusText, {
  childList: true,
  characterData: true,
  subtree: true,
});

// The page's keys as the PC's keystrokes (pc.js): [character, scan]; scan 255 = look it up.
const namedKeys = {
  Enter: keystrokes.enter,
  NumpadEnter: keystrokes.enter,
  Escape: keystrokes.esc,
  ArrowUp: keystrokes.up,
  Numpad8: keystrokes.up,
  ArrowDown: keystrokes.down,
  Numpad2: keystrokes.down,
  ArrowLeft: keystrokes.left,
  Numpad4: keystrokes.left,
  ArrowRight: keystrokes.right,
  Numpad6: keystrokes.right,
};
const keyIds = new Map();
function keyId(code) {
  if (!keyIds.has(code)) keyIds.set(code, keyIds.size + 1);
  return keyIds.get(code);
}
function keystroke(event) {
  const named = namedKeys[event.code];
  if (named) return named;
  if (event.key.length === 1) {
    const c = event.key.charCodeAt(0);
    if (c >= 32 && c < 127) return [c, 255];
  }
  return null;
}
const held = new Map(); // key id -> true while down
function send(down, id, key) {
  if (!window.manafall.started || window.manafall.ended !== null) return;
  Module._manafall_key(down ? 1 : 0, id, key[0], key[1]);
}
document.addEventListener("keydown", (event) => {
  // Keys with Ctrl, Alt or Meta belong to the browser.
  if (event.ctrlKey || event.altKey || event.metaKey) return;
  const key = keystroke(event);
  if (!key) return;
  event.preventDefault();
  if (event.repeat) return; // the PC's own repeat comes from the game's side
  const id = keyId(event.code);
  held.set(id, key);
  send(true, id, key);
});
document.addEventListener("keyup", (event) => {
  const id = keyId(event.code);
  if (!held.has(id)) return;
  const key = held.get(id);
  held.delete(id);
  event.preventDefault();
  send(false, id, key);
});
window.addEventListener("blur", () => {
  for (const [id, key] of held) send(false, id, key);
  held.clear();
  updateFocus();
});
window.addEventListener("focus", updateFocus);
document.addEventListener("pointerdown", () => window.focus());

function updateFocus() {
  const running = window.manafall.started && window.manafall.ended === null;
  document.getElementById("focus-hint").hidden = !running || document.hasFocus();
}

// Touch screens: arrows and Enter on the screen, held like keys; a button's data-key names its
// keystroke in pc.js.
const touchCapable = "ontouchstart" in window || navigator.maxTouchPoints > 0;
document.getElementById("touch").hidden = !touchCapable;
for (const button of document.querySelectorAll("#touch [data-key]")) {
  const name = button.dataset.key;
  const key = keystrokes[name];
  const id = keyId("touch-" + name);
  const release = () => {
    if (held.delete(id)) send(false, id, key);
  };
  button.addEventListener("pointerdown", (event) => {
    event.preventDefault();
    held.set(id, key);
    send(true, id, key);
  });
  for (const type of ["pointerup", "pointerleave", "pointercancel"])
    button.addEventListener(type, release);
}

// 4:3, as the monitors of the time showed the 320x200 page, as large as the page allows.
// The frame's size unrounded: a frame 75% of the page wide is a fraction of a pixel tall. It
// changes size with the window, with fullscreen and as the legend opens or closes.
function fit() {
  const frame = document.getElementById("frame");
  const { width: w, height: h } = frame.getBoundingClientRect();
  const width = Math.max(1, Math.floor(Math.min(w, h * 4 / 3)));
  canvas.style.width = width + "px";
  canvas.style.height = Math.floor(width * 3 / 4) + "px";
}
new ResizeObserver(fit).observe(document.getElementById("frame"));
fit();

document.getElementById("fullscreen").addEventListener("click", () => {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.documentElement.requestFullscreen(); // the buttons stay within reach
});
// The body of a response, read only up to most bytes: null, with the rest left unread, when it
// says or turns out to be longer, so that a huge or endless answer costs no memory. each() is
// called at every piece that comes. A compressed answer's length is its compressed one.
async function readAtMost(response, most, each = () => {}) {
  const declared = Number(response.headers.get("Content-Length"));
  if (!response.headers.has("Content-Encoding") && declared > most) {
    response.body?.cancel().catch(() => {});
    return null;
  }
  const reader = response.body.getReader();
  const chunks = [];
  let size = 0;
  for (let part = await reader.read(); !part.done; part = await reader.read()) {
    size += part.value.length;
    if (size > most) {
      reader.cancel().catch(() => {});
      return null;
    }
    chunks.push(part.value);
    each();
  }
  const body = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    body.set(chunk, at);
    at += chunk.length;
  }
  return body;
}

// Hands blob to the browser as a download named name (pictures, videos, key files).
function saveFile(blob, name) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}
// The picture as the desktop's F12 saves it and the page's video has it: 4:3 as the monitors
// showed the page, each page pixel a whole 5x6 block, scaled without smoothing so that the
// blocks stay sharp. draw(source) scales a picture of the page's size onto canvas.
const largeSize = {
  width: pageWidth * 5,
  height: pageHeight * 6,
};
function largePicture() {
  const canvas = new OffscreenCanvas(largeSize.width, largeSize.height);
  const context = canvas.getContext("2d", { alpha: false });
  context.imageSmoothingEnabled = false;
  return {
    canvas,
    draw: (source) => context.drawImage(source, 0, 0, largeSize.width, largeSize.height),
  };
}
let pictures = 0;
document.getElementById("picture").addEventListener("click", () => {
  // The picture shown at the click, whatever the game draws while the PNG is written.
  const large = largePicture();
  large.draw(canvas);
  const name = "manafall-" + String(++pictures).padStart(4, "0") + ".png";
  large.canvas.convertToBlob({ type: "image/png" }).then((blob) => saveFile(blob, name));
});
document.getElementById("restart").addEventListener("click", () => location.reload());

// manafall.js may have run before this script (offline.js runs it as soon as its data is
// checked): its Module is kept, with these hooks added, which it calls once the game runs.
var Module = Object.assign(globalThis.Module ?? {}, {
  // ?vanilla in the address: the game exactly as its files describe it.
  manafallVanilla: new URLSearchParams(location.search).has("vanilla"),
  manafallStarted() {
    window.manafall.started = true;
    document.getElementById("loading").hidden = true;
    statusText.textContent = "Playing";
    updateFocus();
  },
  manafallDraw(page, colours, virtualMs) {
    drawer.draw(page, colours);
    window.manafall.frames++;
    window.manafall.virtualMs = virtualMs;
    canvas.dispatchEvent(new Event("drawn"));
  },
  manafallEnded(status, virtualMs) {
    window.manafall.ended = status;
    window.manafall.virtualMs = virtualMs;
    statusText.textContent = "The game has ended";
    canvas.dispatchEvent(new Event("ended"));
    document.getElementById("ended").hidden = false;
    updateFocus();
  },
  printErr(text) {
    console.warn(text);
  },
});
