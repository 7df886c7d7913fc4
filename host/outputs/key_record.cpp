// Recording the keys a run was given, as a key file that --keys-file replays.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "files/files.h"
#include "host/outputs/outputs.h"

namespace {

// Items on one line of a recording go up to about this many characters.
constexpr std::size_t line_width = 100;

}  // namespace

struct KeyRecorder::State {
    std::string path, temp;
    std::FILE* file = nullptr;
    int error = 0;  // errno of the first write that failed
    uint64_t last_ms = 0;
    std::size_t line_length = 0;

    void put(std::string_view text) {
        if (error == 0 && std::fwrite(text.data(), 1, text.size(), file) != text.size())
            error = errno != 0 ? errno : EIO;
    }
    void end_line() {
        if (line_length > 0) put("\n");
        line_length = 0;
    }
    // Closes and removes the unfinished file.
    void discard() {
        if (file) std::fclose(file);
        file = nullptr;
        if (!temp.empty()) ::unlink(temp.c_str());
        temp.clear();
    }
};

KeyRecorder::KeyRecorder() = default;

KeyRecorder::~KeyRecorder() {
    if (state_) state_->discard();
}

std::string KeyRecorder::open(const std::string& path, uint32_t clock_seconds) {
    if (state_) state_->discard();
    state_.reset();
    auto state = std::make_unique<State>();
    state->path = path;
    state->file = open_beside(path, "w", state->temp);
    if (!state->file) return "cannot write recorded keys " + path + ": " + std::strerror(errno);
    state->put("# manafall keys: replay with manafall --keys-file FILE\n# clock " +
               std::to_string(clock_seconds) + "\n");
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
    if (s.error == 0 && std::fflush(s.file) != 0) s.error = errno;
    if (s.error == 0 && std::ferror(s.file)) s.error = EIO;
    const int closed = std::fclose(s.file);
    s.file = nullptr;
    if (s.error == 0 && closed != 0) s.error = errno;
    if (s.error == 0 && !put_in_place(s.temp, s.path)) s.error = errno;
    if (s.error != 0) {
        s.discard();
        return "cannot write recorded keys " + s.path + ": " + std::strerror(s.error);
    }
    s.temp.clear();
    return {};
}

bool KeyRecorder::is_open() const {
    return state_ != nullptr;
}
