// Keystrokes waiting for their moments: the scripted ones and those a person types.
#include <algorithm>
#include <utility>

#include "host/keys/keys.h"

KeyQueue::KeyQueue(std::vector<TimedKey> keys) : keys_(std::move(keys)) {}

void KeyQueue::add(Keystroke key, uint64_t at_us) {
    const auto at =
        std::upper_bound(keys_.begin() + static_cast<std::ptrdiff_t>(next_), keys_.end(), at_us,
                         [](uint64_t t, const TimedKey& k) { return t < k.at_us; });
    keys_.insert(at, {at_us, key});
}

void KeyQueue::forget_delivered() {
    // Only once the delivered keys are the larger part, so that a long script is moved up a
    // few times in all rather than every few thousand keys.
    if (next_ <= 4096 || next_ < keys_.size() - next_) return;
    keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(next_));
    next_ = 0;
}
