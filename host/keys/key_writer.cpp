// The text of a key file that replays the keys a run was given, formed key by key.
#include <string>

#include "host/keys/keys.h"

namespace {

// Items on one line of a recording go up to about this many characters.
constexpr std::size_t line_width = 100;

}  // namespace

std::string KeyFileWriter::header(uint32_t clock_seconds, bool vanilla) {
    return "# manafall keys: replay with manafall --keys-file FILE\n# clock " +
           std::to_string(clock_seconds) + "\n" + (vanilla ? "# vanilla\n" : "");
}

std::string KeyFileWriter::add(const TimedKey& key) {
    const uint64_t ms = key.at_us / 1000;
    const std::string name = key_name(key.key);
    if (name.empty()) {
        // No item types it; the file says so instead of dropping it unseen.
        return end_line() + "# not replayable: an extended key with scan code " +
               std::to_string(key.key.scan) + " at " + std::to_string(ms) + " ms\n";
    }
    // Appended in turn: g++ 12 warns falsely of overlapping copies (-Wrestrict, GCC bug 105329)
    // in a "@" + std::to_string(ms) that it inlines with -O2 and up.
    std::string item;
    if (ms != last_ms_) {
        item += '@';
        item += std::to_string(ms);
        item += ':';
    }
    item += name;
    last_ms_ = ms;
    std::string text;
    if (line_length_ > 0 && line_length_ + 1 + item.size() > line_width) text = end_line();
    if (line_length_ > 0) {
        text += ",";
        ++line_length_;
    }
    line_length_ += item.size();
    return text + item;
}

std::string KeyFileWriter::end(uint64_t end_us, bool stopped_by_host) const {
    std::string text = line_length_ > 0 ? "\n" : "";
    if (stopped_by_host) text += "# max-ms " + std::to_string(end_us / 1000) + "\n";
    return text;
}

std::string KeyFileWriter::end_line() {
    if (line_length_ == 0) return {};
    line_length_ = 0;
    return "\n";
}
