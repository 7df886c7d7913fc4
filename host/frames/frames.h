// The virtual PC's display as a host shows it, frame by frame: what the display shows at a
// moment, the display frames of a wait paced to a real clock, and the moment a run stops of
// itself.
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
// most one picture and looks at the person's input once per frame, and never spins. Every
// moment is an absolute deadline from the real moment of virtual time 0, so short waits do not
// add up to drift.
//
// The real clock is the host's own: clock.now() reads it in microseconds, and clock.sleep(us)
// spends us microseconds of it (us is 0 when the moment has come; the host may still let
// others run then).
class FramePacer {
  public:
    // The real moment of virtual time 0.
    explicit FramePacer(int64_t start_real_us) : origin_real_us_(start_real_us) {}

    // Paces a wait that lasts until until_us: at each display frame in it, sleeps until the
    // frame's real moment, then calls at_frame(frame_us), where the host takes the person's
    // input and shows the picture; at_frame returns false when the run is ending and the rest
    // of the wait is not paced.
    template <class RealClock, class AtFrame>
    void frames_until(uint64_t until_us, RealClock&& clock, AtFrame at_frame) {
        while (const std::optional<uint64_t> frame_us = next_frame(until_us)) {
            sleep_until(*frame_us, clock);
            frame_us_ = *frame_us;
            if (!at_frame(*frame_us)) return;
        }
    }
    // Sleeps until the real moment of virtual time t. A moment that has passed by more than a
    // few milliseconds (a stalled window, a background tab) has lagged: the lag is dropped
    // rather than caught up with a burst of frames.
    template <class RealClock>
    void sleep_until(uint64_t t, RealClock&& clock) {
        clock.sleep(time_to(t, clock.now()));
    }

  private:
    // The next display frame of a wait that lasts until until_us, or none.
    std::optional<uint64_t> next_frame(uint64_t until_us) const;
    // How long (microseconds; 0 when the moment has come) until the real moment of virtual
    // time t, the real clock reading now_real_us; drops the lag of a moment long passed.
    int64_t time_to(uint64_t t, int64_t now_real_us);

    int64_t origin_real_us_;  // moved on by dropped lag
    uint64_t frame_us_ = 0;   // the display frame last paced to
};

// Where a run stops of itself with status 0: --max-ms, the end of a replayed key file, the
// window's close button. A wait is lived through up to the limit; a wait that reaches it ends
// the run there, with the clock at the limit, so that a run stopped at a moment shows the same
// state and outputs on every host.
class RunLimit {
  public:
    explicit RunLimit(std::optional<uint64_t> at_us = std::nullopt) : at_us_(at_us) {}
    // The run stops at at_us, if not before.
    void lower_to(uint64_t at_us) {
        if (!at_us_ || at_us < *at_us_) at_us_ = at_us;
    }
    const std::optional<uint64_t>& at_us() const { return at_us_; }

    // A wait until until_us: live(t) spends it up to t, which is the limit when that comes
    // first (live may lower the limit, as the close button does). When the wait reaches the
    // limit, at_limit(limit) does what the run owes up to there, and the run ends with status 0
    // at the limit.
    template <class Live, class AtLimit>
    void wait(uint64_t until_us, Live live, AtLimit at_limit) {
        live(at_us_ && *at_us_ < until_us ? *at_us_ : until_us);
        if (!at_us_ || until_us < *at_us_) return;
        at_limit(*at_us_);
        stopped_ = true;
        pc.now_us = *at_us_;
        end_process(0);
    }
    // Whether the run ended at the limit, and not by the game or a signal.
    bool stopped() const { return stopped_; }

  private:
    std::optional<uint64_t> at_us_;
    bool stopped_ = false;
};
