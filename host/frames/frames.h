// The virtual PC's display as a host shows it, frame by frame: what the display shows at a
// moment, and the display frames of a wait paced to a real clock.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/pc.h"

// The DAC's 256 colours as a picture shows them, 8 bits a component (see shown_level).
void dac_colours(uint8_t out[256][3]);

// What the display shows: the visible page through the DAC in graphics mode; in text mode,
// black (the game shows nothing there).
struct DisplayPicture {
    uint8_t page[page_bytes];  // palette indices
    uint8_t colours[256][3];   // 8-bit components

    // What differs between what the display shows now and what this held before.
    struct Changes {
        bool page = false;
        bool colours = false;
        explicit operator bool() const { return page || colours; }
    };
    // Takes what the display shows now; says what differs from what this held.
    Changes take();
};

// Virtual time paced to a real clock one display frame (retrace) at a time: the machine runs
// ahead to the next frame, then the host sleeps until that frame's real moment, so it draws at
// most one picture and looks at the person's input once per frame, and never spins. Real time
// is the host's own clock in microseconds.
class FramePacer {
  public:
    // The real moment of virtual time 0.
    explicit FramePacer(int64_t start_real_us) : origin_real_us_(start_real_us) {}
    // The next display frame of a wait that lasts until until_us, or none.
    std::optional<uint64_t> next_frame(uint64_t until_us) const;
    // The frame has been paced to.
    void reached(uint64_t frame_us) { frame_us_ = frame_us; }
    // How long to sleep (microseconds; 0 when the moment has come) until the real moment of
    // virtual time t, the real clock reading now_real_us. A moment that has passed by more
    // than a few milliseconds (a stalled window, a background tab) has lagged: the lag is
    // dropped rather than caught up with a burst of frames.
    int64_t sleep_until(uint64_t t, int64_t now_real_us);

  private:
    int64_t origin_real_us_;  // moved on by dropped lag
    uint64_t frame_us_ = 0;   // the display frame last paced to
};
