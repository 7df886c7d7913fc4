// What a WebM file says of its video, read element by element: its duration, each frame's time,
// whether it is a key frame and its encoded bytes, and its cues with where they point. For the
// recording tests, which hold the page's videos against what the page showed.
const ids = {
  segment: 0x18538067,
  info: 0x1549a966,
  timestampScale: 0x2ad7b1,
  duration: 0x4489,
  tracks: 0x1654ae6b,
  trackEntry: 0xae,
  codecId: 0x86,
  cluster: 0x1f43b675,
  clusterTime: 0xe7,
  simpleBlock: 0xa3,
  cues: 0x1c53bb6b,
  cuePoint: 0xbb,
  cueTime: 0xb3,
  cuePositions: 0xb7,
  cueClusterPosition: 0xf1,
};
// The elements whose content is more elements, as far as this reader goes into them.
const masters = new Set([
  ids.segment,
  ids.info,
  ids.tracks,
  ids.trackEntry,
  ids.cluster,
  ids.cues,
  ids.cuePoint,
  ids.cuePositions,
]);
// The track's codec as the file names it, and as a WebCodecs decoder is asked for it.
const codecs = { V_VP8: "vp8", V_VP9: "vp09.00.10.08" };

// A variable-length number at `at`: its value (with the length marker kept for ids) and length.
function vint(bytes, at, keepMarker) {
  const first = bytes[at];
  let length = 1;
  while (length <= 8 && !(first & (0x100 >> length))) ++length;
  if (length > 8) throw new Error(`no element can start with byte ${first} at ${at}`);
  let value = keepMarker ? first : first & (0xff >> length);
  for (let i = 1; i < length; ++i) value = value * 256 + bytes[at + i];
  return { value, length };
}

const uint = (bytes) => bytes.reduce((v, b) => v * 256 + b, 0);

// { codec, durationMs, blocks: [{ ms, key, data }], cues: [{ ms, clusterMs, clusterKey }] }, in
// milliseconds (the scale is checked to be that); codec as WebCodecs names it.
export function readWebm(buffer) {
  const bytes = new Uint8Array(buffer);
  const found = { scale: 1000000, codecId: null, durationMs: null, blocks: [], cues: [] };
  const clusters = new Map(); // position in the segment's content -> its first block
  let segmentStart = 0;
  let cluster = null;
  let cue = null;
  const walk = (start, end) => {
    for (let at = start; at < end; ) {
      const id = vint(bytes, at, true);
      const size = vint(bytes, at + id.length, false);
      const begin = at + id.length + size.length;
      const content = bytes.subarray(begin, begin + size.value);
      if (begin + size.value > end) throw new Error(`element ${id.value.toString(16)} overruns`);
      if (id.value === ids.segment) segmentStart = begin;
      if (id.value === ids.cluster) {
        cluster = { ms: null, first: null };
        clusters.set(at - segmentStart, cluster);
      }
      if (id.value === ids.cuePoint) found.cues.push((cue = {}));
      if (id.value === ids.timestampScale) found.scale = uint(content);
      if (id.value === ids.codecId) found.codecId = new TextDecoder().decode(content);
      if (id.value === ids.duration)
        found.durationMs = new DataView(content.buffer, content.byteOffset, 8).getFloat64(0);
      if (id.value === ids.clusterTime) cluster.ms = uint(content);
      if (id.value === ids.simpleBlock) {
        const track = vint(content, 0, false);
        const view = new DataView(content.buffer, content.byteOffset + track.length, 2);
        const offset = view.getInt16(0);
        const block = {
          ms: cluster.ms + offset,
          key: (content[track.length + 2] & 0x80) !== 0,
          data: content.subarray(track.length + 3),
        };
        cluster.first ??= block;
        found.blocks.push(block);
      }
      if (id.value === ids.cueTime) cue.ms = uint(content);
      if (id.value === ids.cueClusterPosition) cue.position = uint(content);
      if (masters.has(id.value)) walk(begin, begin + size.value);
      at = begin + size.value;
    }
  };
  walk(0, bytes.length);
  if (found.scale !== 1000000) throw new Error(`times in units of ${found.scale} ns`);
  if (!codecs[found.codecId]) throw new Error(`a track of codec ${found.codecId}`);
  return {
    codec: codecs[found.codecId],
    durationMs: found.durationMs,
    blocks: found.blocks,
    cues: found.cues.map(({ ms, position }) => {
      const first = clusters.get(position)?.first;
      return { ms, clusterMs: first?.ms ?? null, clusterKey: first?.key ?? false };
    }),
  };
}
