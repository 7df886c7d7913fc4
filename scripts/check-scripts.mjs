// Checks that the page's JavaScript parses, as make check builds the C++: each script the page
// loads (host/web/*.js) and the service worker's template (sw.js.in, its build-time
// placeholders stood in for) as the browser reads a classic script, the scripts written inside
// the HTML pages, and the browser tests' and these scripts' modules. Names each file that does
// not parse, with the line and the parser's reason. Usage: node scripts/check-scripts.mjs
import {execFile} from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import {fileURLToPath} from "node:url";
import {promisify} from "node:util";
import vm from "node:vm";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const filesIn = (folder, ending) => {
  const dir = path.join(root, folder);
  if (!fs.existsSync(dir)) return [];
  return fs.readdirSync(dir)
    .filter((name) => name.endsWith(ending))
    .sort()
    .map((name) => path.join(folder, name));
};
const read = (file) => fs.readFileSync(path.join(root, file), "utf8");

// A placeholder that configure_file replaces (@NAME@), stood in for by a number: valid both
// where a value goes and inside a string.
const withoutPlaceholders = (text) => text.replace(/@[A-Za-z_][A-Za-z0-9_]*@/g, "0");

// The scripts inside an HTML page (those without src), each with the line it starts on.
function inlineScripts(html) {
  const scripts = [];
  for (const m of html.matchAll(/<script(\s[^>]*)?>([\s\S]*?)<\/script\s*>/gi)) {
    if (/\ssrc\s*=/i.test(m[1] ?? "")) continue;
    const start = m.index + m[0].indexOf(">") + 1;
    scripts.push({ source: m[2], line: html.slice(0, start).split("\n").length - 1 });
  }
  return scripts;
}

const faults = [];
// Compiled, never run, as a classic script; a fault is said as "file:line: reason".
function checkClassic(file, source, lineOffset = 0) {
  try {
    new vm.Script(source, { filename: file, lineOffset });
  } catch (error) {
    if (!(error instanceof SyntaxError)) throw error;
    const where = error.stack.split("\n")[0];
    faults.push(`${where}: ${error.message}`);
  }
}

for (const file of filesIn("host/web", ".js")) checkClassic(file, read(file));
for (const file of filesIn("host/web", ".js.in"))
  checkClassic(file, withoutPlaceholders(read(file)));
for (const file of [...filesIn("host/web", ".html"), ...filesIn("tests/browser", ".html")])
  for (const { source, line } of inlineScripts(read(file))) checkClassic(file, source, line);

// Modules: node itself checks them, as it would load them; all at once, each in a node of its
// own.
const check = promisify(execFile);
const modules = [...filesIn("tests/browser", ".mjs"), ...filesIn("scripts", ".mjs")];
const runs = await Promise.allSettled(
  modules.map((file) => check(process.execPath, ["--check", file], { cwd: root })));
for (const run of runs) {
  if (run.status === "fulfilled") continue;
  if (run.reason.stderr === undefined) throw run.reason;
  // node names the file by its whole path and the fault as "SyntaxError: reason".
  const lines = run.reason.stderr.split("\n");
  const where = path.relative(root, lines[0]);
  const reason = lines.find((l) => /^\w*Error: /.test(l))?.replace(/^\w*Error: /, "");
  faults.push(`${where}: ${reason ?? "does not parse"}`);
}

if (faults.length) {
  console.error("manafall: JavaScript that does not parse:");
  for (const fault of faults) console.error(`  ${fault}`);
  process.exit(1);
}
