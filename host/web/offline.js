// The program's files, fetched the moment the page starts and checked as they come, and the page
// kept for use offline. The page's head asks for files.json, manafall.wasm and manafall.data
// before anything else and then runs this script, while the page's other scripts load. The
// module compiles while it downloads, and a copy of its bytes, and the data's, is counted as it
// comes and checked against the build's record of their sizes and checksums (files.json): a
// missing or damaged file is named on the page instead of the page loading for ever or the game
// drawing nothing. manafall.js (preloaded by the page) runs once the data is checked, with the
// checked copies, and the game starts once the module is checked and the page's scripts ran. After
// the first picture the service worker (sw.js) is registered, which keeps every file of the page
// for the next visit, network or not; on a first visit it is handed the copies checked here, so
// that no file is downloaded twice.
"use strict";
(() => {
  class Fault extends Error {
    constructor(file, why) {
      super(`${file} is missing or damaged: ${why}.`);
      this.file = file;
    }
  }

  async function sha256(bytes) {
    const digest = await crypto.subtle.digest("SHA-256", bytes);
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

  // Fetches name (or takes the answer the page's head asked for). read(response, most, entry)
  // is then its bytes as they come: a file longer than most is refused at the first byte past
  // it (before any, when its length says so), and, given the record's entry for the file, one
  // of another size or checksum than the entry's once it is all there (then also the file's
  // bytes). A download that stops is given up after stallMs.
  function download(name) {
    let asked = window.manafallFetches?.[name];
    if (!asked) {
      const abort = new AbortController();
      // Revalidated, so that the record and the files are always one build's.
      asked = { abort, response: fetch(name, { cache: "no-cache", signal: abort.signal }) };
    }
    let timer;
    const waiting = () => {
      clearTimeout(timer);
      timer = setTimeout(() => asked.abort.abort(), stallMs);
    };
    waiting();
    const stop = () => {
      clearTimeout(timer);
      asked.abort.abort();
    };
    const file = { name, bytes: null, stop };

    file.response = (async () => {
      let response;
      try {
        response = await asked.response;
      } catch (error) {
        throw new Fault(name, why(error, "it could not be fetched"));
      }
      // Until its body is read (once the record has come), only the record's download is timed.
      clearTimeout(timer);
      const status = `${response.status} ${response.statusText}`.trim();
      if (!response.ok) throw new Fault(name, `the server answered ${status}`);
      return response;
    })();
    file.response.catch(stop);

    file.read = async (response, most, entry) => {
      const more = () => new Fault(name, `it has more bytes than this build's ${most}`);
      // A compressed answer's length is its compressed one.
      const declared = Number(response.headers.get("Content-Length"));
      if (!response.headers.has("Content-Encoding") && declared > most) {
        stop();
        throw more();
      }
      const reader = response.body.getReader();
      const pieces = [];
      let size = 0;
      waiting();
      for (;;) {
        let part;
        try {
          part = await reader.read();
        } catch (error) {
          stop();
          throw new Fault(name, why(error, "its download broke off"));
        }
        if (part.done) break;
        waiting();
        size += part.value.length;
        if (size > most) {
          // Read no further, and neither does the compiler.
          stop();
          throw more();
        }
        pieces.push(part.value);
      }
      clearTimeout(timer);
      // Joined here: a Blob would take a trip through the browser's own process.
      const bytes = new Uint8Array(size);
      let at = 0;
      for (const piece of pieces) {
        bytes.set(piece, at);
        at += piece.length;
      }
      if (!entry) return bytes;
      if (size !== entry.size)
        throw new Fault(name, `it has ${size} bytes where this build's has ${entry.size}`);
      // Only secure origins have crypto.subtle; elsewhere the size is all that is checked.
      if (crypto.subtle && (await sha256(bytes)) !== entry.sha256)
        throw new Fault(name, "its contents are not this build's (the checksum differs)");
      file.bytes = bytes;
      return bytes;
    };
    return file;
  }

  async function readRecord(file) {
    // A record of a dozen files is a few KB.
    const bytes = await file.read(await file.response, 1 << 20);
    try {
      const record = JSON.parse(new TextDecoder().decode(bytes));
      if (typeof record.files === "object" && record.files !== null) return record;
    } catch {
      // said below
    }
    throw new Fault("files.json", "it is not a record of the page's files");
  }

  async function entryOf(record, name) {
    const entry = (await record).files[name];
    if (!entry) throw new Fault("files.json", `it does not list ${name}`);
    return entry;
  }

  async function readChecked(file, record) {
    const response = await file.response;
    const entry = await entryOf(record, file.name);
    return file.read(response, entry.size, entry);
  }

  // The module, compiled while it downloads: the browser hands the bytes to the compiler as
  // they come, and a copy of them is read and checked here meanwhile. The module is only
  // taken once they are the record's, and a fault of theirs is said before the compiler's.
  // A server that gives the file another type than a module's has it compiled once checked.
  async function compile(file, record) {
    const response = await file.response;
    const type = response.headers.get("Content-Type") ?? "";
    const streaming = /^application\/wasm\s*(;|$)/i.test(type) ?
      WebAssembly.compileStreaming(response.clone()) :
      null;
    streaming?.catch(() => {});
    const entry = await entryOf(record, file.name);
    const bytes = await file.read(response, entry.size, entry);
    try {
      return await (streaming ?? WebAssembly.compile(bytes));
    } catch (error) {
      throw new Fault(file.name, `it does not compile (${error.message})`);
    }
  }

  const files = {
    record: download("files.json"),
    wasm: download("manafall.wasm"),
    data: download("manafall.data"),
  };
  const record = readRecord(files.record);
  const module = compile(files.wasm, record);
  const data = readChecked(files.data, record);
  for (const promise of [record, module, data]) promise.catch(() => {});

  // The page's own scripts (page.js's Module among them) have run.
  const pageRan = new Promise((resolve) => {
    if (document.readyState !== "loading") resolve();
    else document.addEventListener("DOMContentLoaded", resolve, { once: true });
  });

  // A file found bad is dropped from the offline copy, so the next visit fetches it anew.
  async function forget(names) {
    if (!("caches" in window)) return;
    for (const key of await caches.keys())
      if (key.startsWith("manafall-")) {
        const cache = await caches.open(key);
        for (const name of names) await cache.delete(new URL(name, location.href).href);
      }
  }

  let shown = false;
  // The faults on the page, the files they name (and also those) dropped from the offline copy.
  async function show(faults, also = []) {
    if (shown) return;
    shown = true;
    const message = faults.map((f) => (f instanceof Fault ? f.message : String(f))).join("\n");
    await pageRan;
    window.manafall.files = message;
    document.getElementById("loading").hidden = true;
    const fault = document.getElementById("fault");
    // Opened as a file, the page can fetch nothing however often it is reloaded.
    const again =
      location.protocol === "file:" ? "" : "\nReloading the page fetches the files again.";
    fault.textContent = message + again;
    fault.hidden = false;
    document.getElementById("status").textContent = "The game cannot start";
    forget([...faults.map((f) => f.file).filter(Boolean), ...also]).catch(() => {});
  }

  // The faults of those that failed, once all have settled.
  async function faultsOf(promises) {
    const results = await Promise.allSettled(promises);
    return results.filter((r) => r.status === "rejected").map((r) => r.reason);
  }

  function loadScript(name) {
    return new Promise((resolve, reject) => {
      const script = document.createElement("script");
      script.src = name;
      script.onload = resolve;
      script.onerror = () => reject(new Fault(name, "it could not be loaded"));
      document.head.append(script);
    });
  }

  // The first picture drawn, or a while without one (a replay refused, say).
  const firstPicture = () => new Promise((resolve) => {
    document.addEventListener("drawn", resolve, { capture: true, once: true });
    setTimeout(resolve, 2000);
  });

  // On a first visit the checked copies of the program's files go to the offline copy that the
  // service worker is about to make, which checks them again and downloads only the rest.
  async function handOver(version) {
    if (!("caches" in window) || (await navigator.serviceWorker.getRegistration())) return;
    const cache = await caches.open(`manafall-${version}`);
    const types = { wasm: "application/wasm", data: "application/octet-stream" };
    for (const kind of ["wasm", "data"]) {
      const { name, bytes } = files[kind];
      const headers = { "Content-Type": types[kind] };
      await cache.put(new URL(name, location.href).href, new Response(bytes, { headers }));
    }
  }

  async function start() {
    pageRan.then(() => (window.manafall.files ??= "checking"));
    try {
      await record;
    } catch (fault) {
      files.wasm.stop();
      files.data.stop();
      return show([fault]);
    }
    let moduleFault = null;
    module.catch((fault) => (moduleFault = fault));
    let checked;
    try {
      checked = await data;
    } catch {
      return show(await faultsOf([data, module]));
    }
    if (moduleFault) return show([moduleFault]);
    const drawn = firstPicture();

    // manafall.js runs now, perhaps before the page's own scripts, which add their hooks to the
    // same Module; the game starts only once they have run.
    const hooks = (window.Module ??= {});
    hooks.getPreloadedPackage = () => checked.buffer;
    hooks.instantiateWasm = (imports, receive) => {
      Promise.all([module, pageRan])
        .then(
          ([compiled]) =>
            WebAssembly.instantiate(compiled, imports)
              .then(
                (instance) => receive(instance, compiled),
                (error) => show(
                  [new Fault("manafall.wasm", `it does not fit manafall.js (${error.message})`)],
                  ["manafall.js"],
                  ),
                ),
          (fault) => show([fault]),
        );
      return {};
    };
    hooks.onAbort = (what) => {
      if (!window.manafall?.started) show([`The game could not start: ${what}`]);
    };
    window.addEventListener("error", (event) => {
      if (!window.manafall?.started && /manafall\.js$/.test(event.filename ?? ""))
        show([new Fault("manafall.js", `it does not run (${event.message})`)]);
    });
    try {
      await loadScript("manafall.js");
      await module;
    } catch (fault) {
      return show([fault]);
    }
    await pageRan;
    window.manafall.files = "ready";

    // Registered once the page has its files and has drawn, so that neither a new build's
    // worker taking over nor the worker's own downloads come between the page and its first
    // picture. Secure origins only (localhost counts), as browsers require.
    await drawn;
    if (!("serviceWorker" in navigator) || !/^https?:$/.test(location.protocol)) return;
    await handOver((await record).version).catch(() => {});
    files.wasm.bytes = files.data.bytes = null;
    navigator.serviceWorker.register("sw.js").catch((error) => console.warn(`sw.js: ${error}`));
  }

  start();
})();
