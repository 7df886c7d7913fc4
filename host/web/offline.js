// The program's files checked before the game starts, and the page kept for use offline.
// manafall.wasm and manafall.data are fetched here and held to the build's record of their
// sizes and checksums (files.json), so that a missing or damaged file is named on the page
// instead of the page loading for ever or the game drawing nothing. The checked copies go to
// manafall.js, which is loaded last; then the service worker (sw.js) is registered, which
// keeps every file of the page for the next visit, network or not.
"use strict";
(() => {
  // "checking", "ready", or the message the page shows.
  window.manafall.files = "checking";

  class Fault extends Error {
    constructor(file, why) {
      super(`${file} is missing or damaged: ${why}.`);
      this.file = file;
    }
  }

  async function sha256(buffer) {
    const digest = await crypto.subtle.digest("SHA-256", buffer);
    return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, "0")).join("");
  }

  // A download that brings nothing for this long is given up, so that a server or network
  // that stops answering is said on the page rather than left loading.
  const stallMs = 10000;

  function why(error, what) {
    if (error.name === "AbortError") return `nothing of it came for ${stallMs / 1000} s`;
    if (location.protocol === "file:")
      return `${what}: a page opened as a file cannot fetch its files; serve its folder`;
    return `${what} (${error.message})`;
  }

  // The file's bytes; a file longer than most bytes (what the build's record gives it) is
  // refused before more of it is read.
  async function fetchFile(name, most = Infinity) {
    const abort = new AbortController();
    let timer;
    const progress = () => {
      clearTimeout(timer);
      timer = setTimeout(() => abort.abort(), stallMs);
    };
    progress();
    try {
      let response;
      try {
        // Revalidated, so that the record and the files are always one build's.
        response = await fetch(name, { cache: "no-cache", signal: abort.signal });
      } catch (error) {
        throw new Fault(name, why(error, "it could not be fetched"));
      }
      const status = `${response.status} ${response.statusText}`.trim();
      if (!response.ok) throw new Fault(name, `the server answered ${status}`);
      let body;
      try {
        body = await readAtMost(response, most, progress);
      } catch (error) {
        throw new Fault(name, why(error, "its download broke off"));
      }
      if (!body) throw new Fault(name, `it has more bytes than this build's ${most}`);
      return body.buffer;
    } finally {
      clearTimeout(timer);
    }
  }

  async function fetchRecord() {
    // A record of a dozen files is a few KB.
    const text = new TextDecoder().decode(await fetchFile("files.json", 1 << 20));
    try {
      const record = JSON.parse(text);
      if (typeof record.files === "object" && record.files !== null) return record;
    } catch {
      // said below
    }
    throw new Fault("files.json", "it is not a record of the page's files");
  }

  // The file's contents once they are those the build recorded.
  async function fetchChecked(name, record) {
    const entry = record.files[name];
    if (!entry) throw new Fault("files.json", `it does not list ${name}`);
    const body = await fetchFile(name, entry.size);
    if (body.byteLength !== entry.size)
      throw new Fault(name, `it has ${body.byteLength} bytes where this build's has ${entry.size}`);
    // Only secure origins have crypto.subtle; elsewhere the size is all that is checked.
    if (crypto.subtle && (await sha256(body)) !== entry.sha256)
      throw new Fault(name, "its contents are not this build's (the checksum differs)");
    return body;
  }

  // A file found bad is dropped from the offline copy, so the next visit fetches it anew.
  async function forget(files) {
    if (!("caches" in window)) return;
    for (const key of await caches.keys())
      if (key.startsWith("manafall-")) {
        const cache = await caches.open(key);
        for (const file of files) await cache.delete(new URL(file, location.href).href);
      }
  }

  let shown = false;
  function show(message, files = []) {
    if (shown) return;
    shown = true;
    window.manafall.files = message;
    document.getElementById("loading").hidden = true;
    const fault = document.getElementById("fault");
    // Opened as a file, the page can fetch nothing however often it is reloaded.
    const again =
      location.protocol === "file:" ? "" : "\nReloading the page fetches the files again.";
    fault.textContent = message + again;
    fault.hidden = false;
    document.getElementById("status").textContent = "The game cannot start";
    forget(files).catch(() => {});
  }

  function loadScript(name) {
    return new Promise((resolve, reject) => {
      const script = document.createElement("script");
      script.src = name;
      script.onload = resolve;
      script.onerror = () => reject(new Fault(name, "it could not be loaded"));
      document.body.append(script);
    });
  }

  async function start() {
    let record;
    try {
      record = await fetchRecord();
    } catch (fault) {
      return show(fault.message, [fault.file]);
    }
    const names = ["manafall.wasm", "manafall.data"];
    const results = await Promise.allSettled(names.map((name) => fetchChecked(name, record)));
    const faults = results.filter((r) => r.status === "rejected").map((r) => r.reason);
    let module;
    if (!faults.length) {
      try {
        module = await WebAssembly.compile(results[0].value);
      } catch (error) {
        faults.push(new Fault("manafall.wasm", `it does not compile (${error.message})`));
      }
    }
    if (faults.length) {
      const message = faults.map((f) => (f instanceof Fault ? f.message : String(f))).join("\n");
      return show(message, faults.map((f) => f.file).filter(Boolean));
    }

    const data = results[1].value;
    Module.getPreloadedPackage = () => data;
    Module.instantiateWasm = (imports, receive) => {
      WebAssembly.instantiate(module, imports)
        .then(
          (instance) => receive(instance, module),
          (error) => show(
            new Fault("manafall.wasm", `it does not fit manafall.js (${error.message})`).message,
            ["manafall.wasm", "manafall.js"]),
        );
      return {};
    };
    Module.onAbort = (what) => {
      if (!window.manafall.started) show(`The game could not start: ${what}`);
    };
    window.addEventListener("error", (event) => {
      if (!window.manafall.started && /manafall\.js$/.test(event.filename ?? ""))
        show(new Fault("manafall.js", `it does not run (${event.message})`).message, [
          "manafall.js",
        ]);
    });
    try {
      await loadScript("manafall.js");
    } catch (fault) {
      return show(fault.message, [fault.file]);
    }
    window.manafall.files = "ready";
    // Registered once the page has its files, so a new build's worker cannot take over while
    // they are still coming. Secure origins only (localhost counts), as browsers require.
    if ("serviceWorker" in navigator && /^https?:$/.test(location.protocol))
      navigator.serviceWorker.register("sw.js").catch((error) => console.warn(`sw.js: ${error}`));
  }

  start();
})();
