// A WebM file of one video track, written whole from frames a VideoEncoder made. The recorder
// gives each frame the game's own time, so the file's timing is the game's and not the
// encoder's pace. Times are kept in milliseconds (the game's pictures are 14 ms apart at their
// closest). The file names its duration and where its key frames are, so a player knows the
// length at once and seeks without reading the whole file.
"use strict";

// frames: [{ ms, key, data: Uint8Array }] in time order, the first a key frame; codecId
// "V_VP8" or "V_VP9"; durationMs: when the video ends. Returns a Blob.
function webmVideo({ codecId, width, height, frames, durationMs }) {
  const text = (s) => new TextEncoder().encode(s);
  const concat = (parts) => {
    const whole = new Uint8Array(parts.reduce((sum, p) => sum + p.length, 0));
    let offset = 0;
    for (const p of parts) {
      whole.set(p, offset);
      offset += p.length;
    }
    return whole;
  };
  // An element's id, as its bytes (the length marker is part of the id).
  const idBytes = (id) => {
    const bytes = [];
    for (let v = id; v > 0; v = Math.floor(v / 256)) bytes.unshift(v % 256);
    return bytes;
  };
  // A whole number in `width` bytes, big-endian (width 0: as few as it needs).
  const uintBytes = (value, width = 0) => {
    const bytes = [];
    for (let v = value; v > 0 || bytes.length < Math.max(width, 1); v = Math.floor(v / 256))
      bytes.unshift(v % 256);
    return bytes;
  };
  // An element's id and the size of its parts, the size always in 8 bytes: sizes need not be
  // known before the content is.
  const head = (id, parts) => {
    const size = parts.reduce((sum, p) => sum + p.length, 0);
    return Uint8Array.from([...idBytes(id), 0x01, ...uintBytes(size, 7)]);
  };
  const element = (id, parts) => concat([head(id, parts), ...parts]);
  const uint = (id, value, width) => element(id, [Uint8Array.from(uintBytes(value, width))]);
  const float = (id, value) => {
    const bytes = new Uint8Array(8);
    new DataView(bytes.buffer).setFloat64(0, value);
    return element(id, [bytes]);
  };
  const string = (id, s) => element(id, [text(s)]);

  const header = element(0x1a45dfa3, [
    uint(0x4286, 1), // EBMLVersion
    uint(0x42f7, 1), // EBMLReadVersion
    uint(0x42f2, 4), // EBMLMaxIDLength
    uint(0x42f3, 8), // EBMLMaxSizeLength
    string(0x4282, "webm"), // DocType
    uint(0x4287, 4), // DocTypeVersion
    uint(0x4285, 2), // DocTypeReadVersion
  ]);
  const info = element(0x1549a966, [
    uint(0x2ad7b1, 1000000), // TimestampScale: a millisecond
    string(0x4d80, "Manafall"), // MuxingApp
    string(0x5741, "Manafall"), // WritingApp
    float(0x4489, durationMs), // Duration
  ]);
  const tracks = element(0x1654ae6b, [
    element(
      0xae,
      [
        uint(0xd7, 1), // TrackNumber
        uint(0x73c5, 1), // TrackUID
        uint(0x83, 1), // TrackType: video
        uint(0x9c, 0), // FlagLacing
        string(0x86, codecId),
        element(0xe0, [uint(0xb0, width), uint(0xba, height)]), // Video: PixelWidth, PixelHeight
      ]),
  ]);

  // A cluster begins at each key frame, and before a frame its cluster's start is too far
  // behind for a block's 16-bit offset.
  const clusters = [];
  let cluster = null;
  for (const frame of frames) {
    if (!cluster || frame.key || frame.ms - cluster.ms > 30000) {
      cluster = { ms: frame.ms, blocks: [] };
      clusters.push(cluster);
    }
    const block = new Uint8Array(4);
    block[0] = 0x81; // track 1
    new DataView(block.buffer).setInt16(1, frame.ms - cluster.ms);
    block[3] = frame.key ? 0x80 : 0;
    cluster.blocks.push(element(0xa3, [block, frame.data])); // SimpleBlock
  }
  const clusterBytes = clusters.map((c) => element(0x1f43b675, [uint(0xe7, c.ms), ...c.blocks]));

  // Positions count from the start of the segment's content; written in 8 bytes, so that the
  // seek head's size does not depend on them.
  const seekHead = (at) =>
    element(0x114d9b74, [
      ...[
        [0x1549a966, at.info],
        [0x1654ae6b, at.tracks],
        [0x1c53bb6b, at.cues],
      ].map(([id, position]) =>
        element(0x4dbb, [
          element(0x53ab, [Uint8Array.from(idBytes(id))]), // SeekID
          uint(0x53ac, position, 8), // SeekPosition
        ]),
      ),
    ]);
  const at = { info: 0, tracks: 0, cues: 0 };
  at.info = seekHead(at).length;
  at.tracks = at.info + info.length;
  let position = at.tracks + tracks.length;
  const cuePoints = clusters.map((c, i) => {
    const point = element(0xbb, [
      uint(0xb3, c.ms), // CueTime
      element(0xb7, [uint(0xf7, 1), uint(0xf1, position, 8)]), // CueTrack, CueClusterPosition
    ]);
    position += clusterBytes[i].length;
    return point;
  });
  at.cues = position;
  // The segment's parts go to the Blob as they are, not copied into one array first.
  const parts = [seekHead(at), info, tracks, ...clusterBytes, element(0x1c53bb6b, cuePoints)];
  return new Blob([header, head(0x18538067, parts), ...parts], { type: "video/webm" });
}
