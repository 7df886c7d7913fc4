// What a run leaves behind: the trace, snapshots of the machine, a GIF of the display, and the
// keys the game was given. Each appears complete or not at all.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/keys/keys.h"

// Every output path may be "-" for standard output. Each is written beside its place and
// renamed onto it when complete (files/files.h), or as it is for a device or a pipe.

// A file a run writes or reads, as the command line names it.
struct RunFile {
    std::string path;
    std::string said;             // how it was given: "--snapshot-at 100:a.png", "--config c"
    const char* what = "output";  // an output's name in messages: "trace", "snapshot" ...
};
// The checks before the run starts (checks.cpp): each output can be written where its path
// leads, and no two outputs, and no output and input, are the same file. Returns the one line
// that says what is wrong, or empty.
std::string check_outputs(const std::vector<RunFile>& outputs, const std::vector<RunFile>& inputs);
// The one line for an output that cannot be written: what it is, where, and the system's reason.
std::string cannot_write(const char* what, const std::string& path, int error);

// The trace of platform events (trace.cpp), as pc.trace. Both return an error message, or
// empty. A vanilla run's trace starts with the line "0 vanilla"; others have no such line.
std::string open_trace(const std::string& path, bool vanilla);
// Writes out what is buffered, closes the trace and puts it in place.
std::string close_trace(const std::string& path);

// The machine state as it stands: an indexed PNG of the visible page for a path ending in
// .png, otherwise the raw video window and DAC levels. A vanilla run's PNG says so in a tEXt
// chunk (Comment: vanilla); the raw state has no room for it. Returns an error message, or
// empty.
std::string write_snapshot(const std::string& path, bool vanilla);

// A 320x200 page as an indexed PNG in these 256 colours (8-bit components), each page pixel
// kx pixels wide and ky tall, so that no colour is blended; a comment, when given, goes into a
// tEXt chunk. False when the encoder failed (a write that failed is the file's own to report).
bool write_indexed_png(std::FILE* file, const uint8_t* page, const uint8_t colours[256][3], int kx,
                       int ky, const char* comment = nullptr);

// An animated GIF of what the virtual display shows: one frame per picture, repeated
// pictures merged into longer delays, delays in centiseconds that add up without drift and
// are never under 2 (what browsers play as they say), each frame with the DAC as its palette.
class GifRecorder {
  public:
    GifRecorder();
    ~GifRecorder();
    // Opens a temporary file beside path. Returns an error message, or empty.
    std::string open(const std::string& path);
    // From virtual time t_us on the display shows what it shows now. Times never go back.
    void frame(uint64_t t_us);
    // The run ended at end_us: writes the last frame, closes and renames the file into place.
    // Returns an error message, or empty.
    std::string finish(uint64_t end_us);
    bool is_open() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Writes every keystroke the game was given, in key-file form, so that --keys-file replays
// the run.
class KeyRecorder {
  public:
    KeyRecorder();
    ~KeyRecorder();
    // Opens a temporary file beside path; a vanilla run's file says "# vanilla" after its
    // clock. Returns an error message, or empty.
    std::string open(const std::string& path, uint32_t clock_seconds, bool vanilla);
    void add(const TimedKey& key);
    // The run ended at end_us; stopped_by_host says that the host (not the game) ended it, so
    // the file also says where to stop. Renames the file into place. Error message or empty.
    std::string finish(uint64_t end_us, bool stopped_by_host);
    bool is_open() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};
