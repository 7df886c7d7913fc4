// node compress.mjs DIR NAME...
// Writes each DIR/NAME's compressed copies beside it, NAME.br (Brotli at its best) and NAME.gz
// (gzip -9), which a static host sends in its place to a browser that takes that encoding. Each
// copy is decompressed again and held to the file before it is written, so that no host ever
// sends a copy that is not the file: any difference stops the build.
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";

const [dir, ...names] = process.argv.slice(2);
if (!dir || !names.length) {
  console.error("usage: node compress.mjs DIR NAME...");
  process.exit(2);
}

const brotli = (bytes) => zlib.brotliCompressSync(bytes, {
  params: {
    [zlib.constants.BROTLI_PARAM_QUALITY]: zlib.constants.BROTLI_MAX_QUALITY,
    [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
  },
});
const kinds = [
  { ending: ".br", compress: brotli, decompress: zlib.brotliDecompressSync },
  { ending: ".gz", compress: (b) => zlib.gzipSync(b, { level: 9 }), decompress: zlib.gunzipSync },
];

for (const name of names) {
  const file = path.join(dir, name);
  const bytes = fs.readFileSync(file);
  for (const { ending, compress, decompress } of kinds) {
    const copy = compress(bytes);
    if (!decompress(copy).equals(bytes)) {
      console.error(`compress.mjs: ${name}${ending} does not decompress to ${name}`);
      process.exit(1);
    }
    // Written whole or not at all, so a host never finds half a copy.
    const partial = `${file}${ending}.partial`;
    fs.writeFileSync(partial, copy);
    fs.renameSync(partial, file + ending);
  }
}
