// Held keys repeat as the PC keyboard repeats them: after 500 ms, then 10.9 times a second.
#include "host/keys/keys.h"

namespace {

constexpr uint64_t first_repeat_ms = 500;
// 10.9 repeats a second: the n-th further repeat comes n * 10000 / 109 ms after the first.
constexpr uint64_t tenths_per_second = 109;

}  // namespace

uint64_t stamp_after(uint64_t t) {
    const uint64_t next_ms = (pc.now_us / 1000 + 1) * 1000;
    const uint64_t t_ms = (t + 999) / 1000 * 1000;
    return next_ms > t_ms ? next_ms : t_ms;
}

uint64_t Typematic::repeat_time(uint64_t down_us, uint64_t n) {
    return down_us + (first_repeat_ms + n * 10000 / tenths_per_second) * 1000;
}

void Typematic::press(int id, Keystroke key, uint64_t t_us) {
    // Only the key that went down last repeats, as on the PC.
    held_ = true;
    id_ = id;
    key_ = key;
    down_us_ = t_us;
    repeats_ = 0;
}

void Typematic::release(int id) {
    if (held_ && id == id_) held_ = false;
}

void Typematic::repeats_until(uint64_t t_us, std::vector<TimedKey>& out) {
    if (!held_) return;
    for (uint64_t at = repeat_time(down_us_, repeats_); at <= t_us;
         at = repeat_time(down_us_, ++repeats_))
        out.push_back({at, key_});
}

void HeldKeys::press(int id, Keystroke key, uint64_t frame_us) {
    const uint64_t at = stamp_after(frame_us);
    queue_.add(key, at);
    typematic_.press(id, key, at);
}

void HeldKeys::release(int id) {
    typematic_.release(id);
}

void HeldKeys::queue_repeats(uint64_t frame_us) {
    repeats_.clear();
    typematic_.repeats_until(next_retrace_after(frame_us), repeats_);
    for (const TimedKey& repeat : repeats_)
        queue_.add(repeat.key, stamp_after(repeat.at_us));
}
