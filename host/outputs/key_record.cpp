// Recording the keys a run was given, as a key file that --keys-file replays.
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "files/files.h"
#include "host/outputs/outputs.h"

namespace {

// Items on one line of a recording go up to about this many characters.
constexpr std::size_t line_width = 100;

}  // namespace

struct KeyRecorder::State {
    std::string path;
    OutputFile out;
    uint64_t last_ms = 0;
    std::size_t line_length = 0;

    // A write that fails is said by OutputFile::finish.
    void put(std::string_view text) { std::fwrite(text.data(), 1, text.size(), out.file()); }
    void end_line() {
        if (line_length > 0) put("\n");
        line_length = 0;
    }
};

KeyRecorder::KeyRecorder() = default;
KeyRecorder::~KeyRecorder() = default;

std::string KeyRecorder::open(const std::string& path, uint32_t clock_seconds, bool vanilla) {
    state_.reset();
    auto state = std::make_unique<State>();
    state->path = path;
    if (!state->out.open(path)) return cannot_write("recorded keys", path, errno);
    state->put("# manafall keys: replay with manafall --keys-file FILE\n# clock " +
               std::to_string(clock_seconds) + "\n");
    if (vanilla) state->put("# vanilla\n");  // so that the replay is vanilla too
    state_ = std::move(state);
    return {};
}

void KeyRecorder::add(const TimedKey& key) {
    if (!state_) return;
    State& s = *state_;
    const uint64_t ms = key.at_us / 1000;
    const std::string name = key_name(key.key);
    if (name.empty()) {
        // No item types it; the file says so instead of dropping it unseen.
        s.end_line();
        s.put("# not replayable: an extended key with scan code " + std::to_string(key.key.scan) +
              " at " + std::to_string(ms) + " ms\n");
        return;
    }
    const std::string item = (ms != s.last_ms ? "@" + std::to_string(ms) + ":" : "") + name;
    s.last_ms = ms;
    if (s.line_length > 0 && s.line_length + 1 + item.size() > line_width) s.end_line();
    if (s.line_length > 0) {
        s.put(",");
        ++s.line_length;
    }
    s.put(item);
    s.line_length += item.size();
}

std::string KeyRecorder::finish(uint64_t end_us, bool stopped_by_host) {
    if (!state_) return {};
    std::unique_ptr<State> state = std::move(state_);
    State& s = *state;
    s.end_line();
    if (stopped_by_host) s.put("# max-ms " + std::to_string(end_us / 1000) + "\n");
    if (!s.out.finish()) return cannot_write("recorded keys", s.path, errno);
    return {};
}

bool KeyRecorder::is_open() const {
    return state_ != nullptr;
}
