// Recording the keys a run was given, as a key file that --keys-file replays.
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "files/files.h"
#include "host/outputs/outputs.h"

// Key-file text goes from the writer through put into the output file: the header at open, a piece
// for each added key, the closing part at finish. This state exists from a successful open until
// finish, and add and finish do nothing without it.
struct KeyRecorder::State {
    std::string path;
    OutputFile out;
    KeyFileWriter text;

    // A write that fails is said by OutputFile::finish.
    void put(std::string_view part) { std::fwrite(part.data(), 1, part.size(), out.file()); }
};

KeyRecorder::KeyRecorder() = default;
KeyRecorder::~KeyRecorder() = default;

std::string KeyRecorder::open(const std::string& path, uint32_t clock_seconds, bool vanilla) {
    state_.reset();
    auto state = std::make_unique<State>();
    state->path = path;
    if (!state->out.open(path)) return cannot_write("recorded keys", path, errno);
    state->put(state->text.header(clock_seconds, vanilla));
    state_ = std::move(state);
    return {};
}

void KeyRecorder::add(const TimedKey& key) {
    if (state_) state_->put(state_->text.add(key));
}

std::string KeyRecorder::finish(uint64_t end_us, bool stopped_by_host) {
    if (!state_) return {};
    std::unique_ptr<State> state = std::move(state_);
    state->put(state->text.end(end_us, stopped_by_host));
    if (!state->out.finish()) return cannot_write("recorded keys", state->path, errno);
    // The file replays the run up to where it was full, and says so; the rest is lost.
    if (const std::optional<uint64_t> full_at_us = state->text.full_at_us())
        return "recorded keys " + state->path + ": the recording stops at " +
               std::to_string(*full_at_us / 1000) + " ms, where it reached " +
               std::to_string(state->text.most_bytes() >> 20) +
               " MiB, the most a key file holds; its replay ends there";
    return {};
}

bool KeyRecorder::is_open() const {
    return state_ != nullptr;
}
