// The text of a key file that replays the keys a run was given, formed key by key.
#include <string>

#include "host/keys/keys.h"

namespace {

// Items on one line of a recording go up to about this many characters.
constexpr std::size_t line_width = 100;

// The longest "# max-ms N" line: N is a count of milliseconds of 64 bits.
constexpr std::size_t longest_stop_line = sizeof("# max-ms 18446744073709551615\n") - 1;

std::string full_note(std::size_t most_bytes) {
    return "# the keys stop here: a key file holds at most " + std::to_string(most_bytes) +
           " bytes\n";
}

}  // namespace

// Room is kept for the longest end: a line break, the note and where to stop.
KeyFileWriter::KeyFileWriter(std::size_t most_bytes)
    : most_bytes_(most_bytes), end_room_(1 + full_note(most_bytes).size() + longest_stop_line) {}

std::string KeyFileWriter::header(uint32_t clock_seconds, bool vanilla) {
    return counted("# manafall keys: replay with manafall --keys-file FILE\n# clock " +
                   std::to_string(clock_seconds) + "\n" + (vanilla ? "# vanilla\n" : ""));
}

std::string KeyFileWriter::add(const TimedKey& key) {
    if (full_at_us_) return {};
    const uint64_t ms = key.at_us / 1000;
    const std::string name = key_name(key.key);
    std::string text;
    std::size_t line_length = line_length_;
    if (name.empty()) {
        // No item types it; the file says so instead of dropping it unseen.
        if (line_length > 0) text = "\n";
        text += "# not replayable: an extended key with scan code " + std::to_string(key.key.scan) +
                " at " + std::to_string(ms) + " ms\n";
        line_length = 0;
    } else {
        // Appended in turn: g++ 12 warns falsely of overlapping copies (-Wrestrict, GCC bug
        // 105329) in a "@" + std::to_string(ms) that it inlines with -O2 and up.
        std::string item;
        if (ms != last_ms_) {
            item += '@';
            item += std::to_string(ms);
            item += ':';
        }
        item += name;
        // Characters, not one-character strings: the same false -Wrestrict otherwise.
        if (line_length > 0 && line_length + 1 + item.size() > line_width) {
            text += '\n';
            line_length = 0;
        }
        if (line_length > 0) {
            text += ',';
            ++line_length;
        }
        line_length += item.size();
        text += item;
    }
    if (bytes_ + text.size() + end_room_ > most_bytes_) {
        full_at_us_ = key.at_us;
        return {};
    }
    if (!name.empty()) last_ms_ = ms;
    line_length_ = line_length;
    return counted(std::move(text));
}

std::string KeyFileWriter::end(uint64_t end_us, bool stopped_by_host) const {
    std::string text = line_length_ > 0 ? "\n" : "";
    if (full_at_us_) {
        text += full_note(most_bytes_);
        end_us = *full_at_us_;
        stopped_by_host = true;
    }
    if (stopped_by_host) text += "# max-ms " + std::to_string(end_us / 1000) + "\n";
    return text;
}

std::string KeyFileWriter::counted(std::string text) {
    bytes_ += text.size();
    return text;
}
