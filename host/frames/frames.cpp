// What the display shows, and its frames paced to real time.
#include "host/frames/frames.h"

#include <cstring>

namespace {

// A wait that ends this far behind real time has lagged.
constexpr int64_t max_lag_us = 20000;

}  // namespace

void dac_colours(uint8_t out[256][3]) {
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            out[i][c] = shown_level(pc.dac[i][c]);
}

DisplayPicture::Changes DisplayPicture::take() {
    // This runs at every display frame, so the usual case (nothing changed) is two comparisons.
    static const uint8_t black_page[page_bytes] = {};
    const bool graphics = pc.mode == mode_graphics;
    const uint8_t* const page_now = graphics ? pc.video : black_page;
    uint8_t colours_now[256][3] = {};
    if (graphics) dac_colours(colours_now);
    Changes changes;
    changes.page = std::memcmp(page, page_now, page_bytes) != 0;
    changes.colours = std::memcmp(colours, colours_now, sizeof colours) != 0;
    if (changes.page) std::memcpy(page, page_now, page_bytes);
    if (changes.colours) std::memcpy(colours, colours_now, sizeof colours);
    return changes;
}

std::optional<uint64_t> FramePacer::next_frame(uint64_t until_us) const {
    const uint64_t frame_us = next_retrace_after(frame_us_);
    if (frame_us > until_us) return std::nullopt;
    return frame_us;
}

int64_t FramePacer::time_to(uint64_t t, int64_t now_real_us) {
    const int64_t deadline = origin_real_us_ + static_cast<int64_t>(t);
    if (now_real_us > deadline + max_lag_us) {
        origin_real_us_ += now_real_us - deadline;
        return 0;
    }
    return now_real_us < deadline ? deadline - now_real_us : 0;
}
