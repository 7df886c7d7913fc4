// The page's key files: the keys the game was given saved as the desktop's --record-keys writes
// them, and a key file played back, chosen with "Play keys", dropped on the page or named in the
// address (?keys=FILE, from this page's own site only). A replay starts the game afresh: the
// file waits in sessionStorage over a reload. Loaded after page.js, before manafall.js.
"use strict";
{
  // Far more than a long session types (a recorded hour of walking is some 200 KB), and within
  // what the page's storage and memory hold; the game's recordings keep to it (pc.js).
  const mostBytes = keyFileBytes;
  const storageKey = "manafall-replay";

  Object.assign(window.manafall, {
    replaying: false,
    virtualUs: 0,
    // The machine as a raw snapshot holds it: the video window, then the DAC's levels.
    state() {
      Module._manafall_state();
      return lastState;
    },
  });
  let lastState = null;
  let runtimeReady = false;

  // The page's own parts: two buttons, a file picker, a note on the picture (on a box dark
  // enough to read over any picture), a message box.
  const style = document.createElement("style");
  style.textContent = `
    #replay-note { position: absolute; padding: 2px 8px; border-radius: 3px; font-size: 13px;
                   background: rgba(0, 0, 0, 0.85); color: #fd6; pointer-events: none; }
    #replay-message { position: absolute; left: 50%; bottom: 12px; transform: translateX(-50%);
                      max-width: 80%; padding: 8px 12px; border: 1px solid #a55;
                      border-radius: 4px; background: #311; color: #fcc; cursor: pointer; }
    #replay-message-text { font-family: monospace; white-space: pre-wrap; margin: 4px 0; }
    #ended.replay-end { background: none; justify-content: flex-end; padding-bottom: 16px; }`;
  document.head.appendChild(style);

  const frame = document.getElementById("frame");
  const canvas = document.getElementById("screen");
  const bar = document.getElementById("bar");
  const statusText = document.getElementById("status");

  const note = document.createElement("div");
  note.id = "replay-note";
  note.hidden = true;
  frame.appendChild(note);

  const message = document.createElement("div");
  message.id = "replay-message";
  message.hidden = true;
  message.innerHTML =
    "<div>The key file cannot be played:</div><div id='replay-message-text'></div>" +
    "<button id='replay-fresh' hidden>Play without it</button>";
  frame.appendChild(message);
  const fresh = document.getElementById("replay-fresh");
  fresh.addEventListener("click", () => playAfresh());
  // Closed with a click while a game runs behind it; without one, it stays with its button.
  message.addEventListener("click", () => {
    if (fresh.hidden) message.hidden = true;
  });

  function button(id, label) {
    const b = document.createElement("button");
    b.id = id;
    b.textContent = label;
    bar.appendChild(b);
    return b;
  }
  const saveButton = button("save-keys", "Save keys");
  const playButton = button("play-keys", "Play keys");
  const picker = document.createElement("input");
  picker.type = "file";
  picker.id = "keys-file";
  picker.accept = ".txt,.keys,text/plain";
  picker.hidden = true;
  bar.appendChild(picker);

  function showMessage(text) {
    document.getElementById("replay-message-text").textContent = text;
    message.hidden = false;
  }

  // The note sits in the picture's top left corner, wherever the picture is.
  function placeNote() {
    note.style.left = canvas.offsetLeft + 8 + "px";
    note.style.top = canvas.offsetTop + 8 + "px";
  }
  new ResizeObserver(placeNote).observe(canvas);
  window.addEventListener("resize", placeNote);

  // Bytes kept as they are over a reload: sessionStorage holds text, one byte a character.
  function bytesToText(bytes) {
    let text = "";
    for (let i = 0; i < bytes.length; i += 8192)
      text += String.fromCharCode(...bytes.subarray(i, i + 8192));
    return text;
  }
  const textToBytes = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));

  function takeStored() {
    const stored = sessionStorage.getItem(storageKey);
    if (stored === null) return null;
    sessionStorage.removeItem(storageKey); // a later reload plays anew
    try {
      const { name, bytes } = JSON.parse(stored);
      return { name, bytes: textToBytes(bytes) };
    } catch {
      return null;
    }
  }

  // The file named by ?keys=, fetched from this page's own site; a reason it cannot be had is
  // thrown as the desktop says it of a key file it cannot read.
  async function fetchNamed(named) {
    let url;
    try {
      url = new URL(named, location.href);
    } catch {
      throw new Error(`cannot read key file ${named}: not an address`);
    }
    if (url.origin !== location.origin)
      throw new Error(
        `cannot read key file ${named}: key files are played only from this page's own site ` +
          `(${location.origin}), not from ${url.origin}`,
      );
    let response;
    try {
      // A redirect to another site fails as the address itself would.
      response = await fetch(url, { mode: "same-origin", credentials: "same-origin" });
    } catch (error) {
      throw new Error(`cannot read key file ${named}: ${error.message}`);
    }
    if (!response.ok)
      throw new Error(
        `cannot read key file ${named}: HTTP ${response.status} ${response.statusText}`,
      );
    let bytes;
    try {
      bytes = await readAtMost(response, mostBytes);
    } catch (error) {
      throw new Error(`cannot read key file ${named}: ${error.message}`);
    }
    if (!bytes) throw new Error(tooLarge(named));
    return { name: named, bytes };
  }
  const tooLarge = (name) =>
    `cannot read key file ${name}: larger than ${mostBytes >> 20} MiB, too large for the page`;

  function refuse(text) {
    document.getElementById("loading").hidden = true;
    fresh.hidden = false;
    statusText.textContent = "Cannot replay the key file";
    showMessage(text);
  }

  // What the person is told of a replay while it runs and when it ends.
  function replayStarted() {
    window.manafall.replaying = true;
    statusText.textContent = "Replaying keys";
    note.textContent = "Replaying keys";
    note.hidden = false;
    placeNote();
  }
  function replayOver() {
    window.manafall.replaying = false;
    note.hidden = true;
  }

  // Play again after a replay plays the game itself.
  function playAfresh() {
    const url = new URL(location.href);
    url.searchParams.delete("keys");
    location.replace(url);
  }

  let checked = null;
  // What is wrong with a key file, as the desktop would say it; empty when it can be played.
  function check(name, bytes) {
    Module.manafallInput = { name, bytes };
    checked = null;
    Module._manafall_check_keys();
    return checked;
  }

  async function play(file) {
    if (!runtimeReady) return showMessage("the game is still loading: try again in a moment");
    if (file.size > mostBytes) return showMessage(tooLarge(file.name));
    const bytes = new Uint8Array(await file.arrayBuffer());
    const fault = check(file.name, bytes);
    if (fault) return showMessage(fault);
    try {
      const kept = { name: file.name, bytes: bytesToText(bytes) };
      sessionStorage.setItem(storageKey, JSON.stringify(kept));
    } catch (error) {
      return showMessage(`cannot keep key file ${file.name} for the replay: ${error.message}`);
    }
    playAfresh();
  }

  playButton.addEventListener("click", () => picker.click());
  picker.addEventListener("change", () => {
    if (picker.files.length) play(picker.files[0]);
    picker.value = "";
  });
  const carriesFiles = (event) => event.dataTransfer && event.dataTransfer.types.includes("Files");
  document.addEventListener("dragover", (event) => {
    if (carriesFiles(event)) event.preventDefault();
  });
  document.addEventListener("drop", (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    if (event.dataTransfer.files.length) play(event.dataTransfer.files[0]);
  });

  // A name that sorts by when it was saved.
  function savedName() {
    const t = new Date();
    const two = (n) => String(n).padStart(2, "0");
    return `manafall-keys-${t.getFullYear()}-${two(t.getMonth() + 1)}-${two(t.getDate())}-` +
      `${two(t.getHours())}${two(t.getMinutes())}${two(t.getSeconds())}.txt`;
  }
  function download(text) {
    const name = savedName();
    // Said first, while the machine stands where the file ends.
    document.dispatchEvent(new CustomEvent("manafall-keys-saved", { detail: { text, name } }));
    saveFile(new Blob([text], { type: "text/plain" }), name);
  }
  saveButton.addEventListener("click", () => {
    if (runtimeReady) Module._manafall_save_keys();
  });

  const started = Module.manafallStarted;
  const ended = Module.manafallEnded;
  Object.assign(Module, {
    // Before the game starts: 1 with a key file to replay as Module.manafallInput, 0 without,
    // -1 when the one asked for cannot be had (and the page says why).
    async manafallReplayWanted() {
      runtimeReady = true;
      let input = takeStored();
      const named = new URLSearchParams(location.search).get("keys");
      if (!input && named === "") {
        // ?keys= names no file: fetching "" would fetch the page itself.
        refuse("no key file named: ?keys= wants the address of one, as in ?keys=run.keys");
        return -1;
      }
      if (!input && named !== null) {
        try {
          input = await fetchNamed(named);
        } catch (error) {
          refuse(error.message);
          return -1;
        }
      }
      if (!input) return 0;
      Module.manafallInput = input;
      window.manafall.replay = { name: input.name };
      return 1;
    },
    // Text from the game: what is numbered as web_host.cpp's PageText.
    manafallText(what, text) {
      what = ["keys", "checked", "refused"][what];
      if (what === "keys") download(text);
      else if (what === "checked") checked = text;
      else refuse(text);
    },
    manafallState(video, dac, virtualUs) {
      lastState = new Uint8Array(video.length + dac.length);
      lastState.set(video);
      lastState.set(dac, video.length);
      window.manafall.virtualUs = virtualUs;
    },
    manafallStarted(replaying) {
      started();
      if (replaying) replayStarted();
    },
    // A replay without an end hands the game to the person once its keys are over.
    manafallReplayOver() {
      replayOver();
      statusText.textContent = "Playing";
    },
    manafallEnded(status, virtualMs) {
      ended(status, virtualMs);
      if (!window.manafall.replaying) return;
      replayOver();
      const end = document.getElementById("ended");
      if (status === 0) {
        // The replay's own end: the picture stays in view.
        statusText.textContent = `The replay has ended at ${Math.round(virtualMs)} ms`;
        end.classList.add("replay-end");
        end.firstElementChild.textContent = "The replay has ended.";
      }
      // Without the reload page.js gives it, which would replay an addressed file again.
      const restart = document.getElementById("restart");
      const fresh = restart.cloneNode(true);
      restart.replaceWith(fresh);
      fresh.addEventListener("click", playAfresh);
    },
  });
}
