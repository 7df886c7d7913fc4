// Keys as a host gives them to the virtual PC: the --keys list and key files as text, the queue
// of keystrokes waiting for their moments, and a person's held keys repeating as on a PC.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/pc.h"

struct TimedKey {
    uint64_t at_us;
    Keystroke key;
};

// ---------------------------------------------------------------------------------------------
// Keys as text (key_list.cpp, key_file.cpp)

// The PC keyboard's scan code of a letter, digit or space key; 0 for other characters.
uint8_t scan_code_of(char c);
// A --keys list: comma-separated [@MS:]KEY items. Returns an error message, or empty.
std::string parse_key_list(std::string_view list, std::vector<TimedKey>& keys);
// The KEY item that types this keystroke (enter, up, K, #44 ...); empty for an extended key
// other than the four arrows, which no item types.
std::string key_name(Keystroke key);

// A key file: a --keys list whose items may also be separated by line breaks; lines that
// start with "# " are comments, except "# clock N" and "# max-ms N", which give the run's
// clock and limit when the command line does not, and "# vanilla", which makes the run vanilla
// (a recording of a vanilla run replays as one).
struct KeyFile {
    std::vector<TimedKey> keys;
    std::optional<uint32_t> clock_seconds;
    std::optional<uint64_t> max_ms;
    bool vanilla = false;
};
// Returns an error message (naming the file and line), or empty.
std::string read_key_file(const std::string& path, KeyFile& out);
// Parses the text of a key file; name is used in messages.
std::string parse_key_file(std::string_view text, const std::string& name, KeyFile& out);

// The most a key file may hold: --keys-file reads up to 64 MiB, the page up to 1 MiB (it keeps
// a file over its reload in the browser's session storage, which holds a few MB).
constexpr std::size_t max_key_file_bytes = std::size_t{64} << 20;
constexpr std::size_t max_page_key_file_bytes = std::size_t{1} << 20;

// The text of a key file that replays the keys a run was given, as they come: the header, then
// each key's item (its time written where it moves on) on lines of about 100 characters, then
// the end. Every host's recording is written with it, so that they all write one format.
//
// The file never grows past the most its readers take: once the next key would not fit, it and
// every later one are left out, and the end says to stop where the first of them came. A replay
// then stops in the state the run had at that moment (a key is given at the end of the wait
// that reaches its moment, so the keys of that millisecond already in the file are not given).
class KeyFileWriter {
  public:
    explicit KeyFileWriter(std::size_t most_bytes = max_key_file_bytes);
    // The first lines of the file of a run whose clock started at clock_seconds; a vanilla
    // run's file says so, so that its replay is vanilla too.
    std::string header(uint32_t clock_seconds, bool vanilla);
    // What follows the text so far for key (it may end the line before); nothing once the
    // file is full.
    std::string add(const TimedKey& key);
    // What ends the text so far for a run that ended at end_us; stopped_by_host says that the
    // host (not the game) ended it, so the file also says where to stop. The writer is left as
    // it was, so a host may end a copy of the text and go on adding.
    std::string end(uint64_t end_us, bool stopped_by_host) const;
    // The moment of the first key left out for want of room, once there is one.
    std::optional<uint64_t> full_at_us() const { return full_at_us_; }
    std::size_t most_bytes() const { return most_bytes_; }

  private:
    std::string counted(std::string text);
    std::size_t most_bytes_;
    std::size_t end_room_;   // what the longest end takes
    std::size_t bytes_ = 0;  // written so far
    uint64_t last_ms_ = 0;
    std::size_t line_length_ = 0;
    std::optional<uint64_t> full_at_us_;
};

// ---------------------------------------------------------------------------------------------
// Keys on their way to the machine (key_queue.cpp, typematic.cpp)

// The first whole virtual millisecond strictly after the present time and not before t: the
// moment at which a person's action is given to the run, so that a replay of the recorded
// keys delivers it at the same point.
uint64_t stamp_after(uint64_t t);

// Keystrokes waiting for their moments, given to the machine in order of time. A key added for
// a moment that other keys already wait for goes after them, so that keys keep the order they
// were typed in.
class KeyQueue {
  public:
    explicit KeyQueue(std::vector<TimedKey> keys = {});  // in order of time
    void add(Keystroke key, uint64_t at_us);
    // Gives the machine every key due by t, each then passed to delivered(const TimedKey&).
    // A key that arrives while the keyboard buffer is full is lost, as on the real machine.
    template <class Delivered>
    void deliver_until(uint64_t t, Delivered delivered) {
        for (; next_ < keys_.size() && keys_[next_].at_us <= t; ++next_) {
            pc_deliver_key(keys_[next_].key);
            delivered(keys_[next_]);
        }
        forget_delivered();
    }
    // Whether every key has been delivered.
    bool empty() const { return next_ == keys_.size(); }

  private:
    void forget_delivered();  // keeps the queue short in a long session
    std::vector<TimedKey> keys_;
    std::size_t next_ = 0;  // the first key not yet delivered
};

// The PC keyboard's typematic repeat at the BIOS defaults, whatever the desktop's own repeat
// settings: the key pressed last types again 500 ms after it went down, then about 10.9 times
// a second, until it is released or another key goes down. Times are whole virtual ms.
class Typematic {
  public:
    // Key id (any number naming the physical key) went down at t; the press itself is typed by
    // the caller.
    void press(int id, Keystroke key, uint64_t t_us);
    void release(int id);
    // The repeats due at or before t, in time order, appended to out.
    void repeats_until(uint64_t t_us, std::vector<TimedKey>& out);
    // The time of the n-th repeat (n = 0, 1, ...) of a key that went down at t_us.
    static uint64_t repeat_time(uint64_t down_us, uint64_t n);

  private:
    bool held_ = false;
    int id_ = 0;
    Keystroke key_{};
    uint64_t down_us_ = 0;
    uint64_t repeats_ = 0;  // how many have been typed
};

// A person's keys in a host that shows the machine frame by frame (the window, the page): a
// key that goes down during a display frame is typed at stamp_after(frame), and while held it
// repeats as the PC's keyboard does.
class HeldKeys {
  public:
    explicit HeldKeys(KeyQueue& queue) : queue_(queue) {}
    void press(int id, Keystroke key, uint64_t frame_us);
    void release(int id);
    // After a frame's input: the repeats due before the next frame go into the queue at their
    // own moments (a key still held at this frame is taken to be held through it).
    void queue_repeats(uint64_t frame_us);

  private:
    KeyQueue& queue_;
    Typematic typematic_;
    std::vector<TimedKey> repeats_;
};
