// The display as hosts show it: what it shows, and its frames paced to a real clock.
#include "host/frames/frames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "tests/support/machine.h"

TEST(DisplayPicture, ShowsThePageThroughTheDacAndBlackInTextMode) {
    TestHost host;
    power_on(&host);
    DisplayPicture picture{};
    screen[5] = 16;
    set_dac_entry(16, 63, 32, 1);
    ASSERT_TRUE(picture.take());
    EXPECT_EQ(picture.page[5], 16);
    EXPECT_EQ(picture.colours[16][0], 255);
    EXPECT_EQ(picture.colours[16][1], 130);  // 32 << 2 | 32 >> 4
    EXPECT_EQ(picture.colours[16][2], 4);
    EXPECT_FALSE(picture.take()) << "nothing changed";

    screen[page_bytes + 5] = 9;  // the unseen tail is never shown
    EXPECT_FALSE(picture.take());
    set_dac_entry(200, 1, 2, 3);  // a colour no pixel uses is still part of the picture
    DisplayPicture::Changes changes = picture.take();
    EXPECT_TRUE(changes.colours && !changes.page) << "a palette step changes the colours only";
    screen[63999] = 1;
    changes = picture.take();
    EXPECT_TRUE(changes.page && !changes.colours) << "a pixel changes the page only";

    set_video_mode(mode_text);
    screen[0] = 7;
    EXPECT_TRUE(picture.take());
    const DisplayPicture black{};
    EXPECT_EQ(std::memcmp(&picture, &black, sizeof picture), 0) << "text mode shows black";
    screen[1] = 7;
    set_dac_entry(1, 63, 63, 63);
    EXPECT_FALSE(picture.take()) << "whatever the window and the DAC hold in text mode";
    pc.host = nullptr;
}

namespace {

// A real clock that moves only when slept on, or when a test moves it.
struct FakeClock {
    int64_t real_us;
    std::vector<int64_t> slept;
    int64_t now() const { return real_us; }
    void sleep(int64_t us) {
        slept.push_back(us);
        real_us += us;
    }
};

}  // namespace

TEST(FramePacer, PacesEachRetraceToItsRealMomentAndDropsLag) {
    FramePacer pacer(1000000);  // virtual time 0 is real second 1
    FakeClock clock{1000000, {}};
    // A wait of 40 ms holds the display frames at 14285 and 28571 us, each reached at its real
    // moment even though every frame takes the host 3 ms of its own: the deadlines are
    // absolute, so the host's time does not add up to drift.
    std::vector<uint64_t> frames;
    std::vector<int64_t> reached_at;
    pacer.frames_until(40000, clock, [&](uint64_t frame_us) {
        frames.push_back(frame_us);
        reached_at.push_back(clock.real_us);
        clock.real_us += 3000;
        return frames.size() < 10;  // a pacer stuck on one frame fails here instead of hanging
    });
    EXPECT_EQ(frames, (std::vector<uint64_t>{14285, 28571}));
    EXPECT_EQ(reached_at, (std::vector<int64_t>{1014285, 1028571}));
    EXPECT_EQ(clock.slept, (std::vector<int64_t>{14285, 11286}));

    frames.clear();
    const auto note = [&](uint64_t frame_us) {
        frames.push_back(frame_us);
        return frames.size() < 10;
    };
    pacer.frames_until(42856, clock, note);
    EXPECT_TRUE(frames.empty()) << "the next frame starts at 42857";
    pacer.frames_until(42857, clock, note);
    EXPECT_EQ(frames, (std::vector<uint64_t>{42857}));

    // A host whose run is ending stops pacing at that frame; the next wait goes on after it.
    frames.clear();
    pacer.frames_until(100000, clock, [&](uint64_t frame_us) {
        frames.push_back(frame_us);
        return false;
    });
    pacer.frames_until(71428, clock, note);
    EXPECT_EQ(frames, (std::vector<uint64_t>{57142, 71428}));

    FramePacer lagging(1000000);
    const struct {
        uint64_t t;
        int64_t now, sleep;
    } cases[] = {
        {14285, 1000000, 14285},  // early: sleep until the moment
        {14285, 1014285, 0},      // on time
        {14285, 1030000, 0},      // 15.7 ms late: within the lag allowed, caught up
        {28571, 1030000, 0},      // still on the same clock: 1.4 ms late
        {42857, 1100000, 0},      // 57 ms late: dropped, the clock now runs 57 ms later
        {57142, 1100000, 14285},  // so the next frame is a frame away, not due at once
    };
    for (const auto& c : cases) {
        FakeClock at{c.now, {}};
        lagging.sleep_until(c.t, at);
        EXPECT_EQ(at.slept, (std::vector<int64_t>{c.sleep})) << c.t << " at " << c.now;
    }
}

TEST(RunLimit, AWaitIsLivedThroughToTheLimitAndEndsTheRunThere) {
    const struct {
        const char* what;
        std::optional<uint64_t> limit, lowered_while_living;
        uint64_t until, lived_to;
        std::optional<uint64_t> ends_at;
    } cases[] = {
        {"no limit", std::nullopt, std::nullopt, 5000, 5000, std::nullopt},
        {"a wait before the limit", 10000, std::nullopt, 5000, 5000, std::nullopt},
        {"a wait that ends at the limit", 10000, std::nullopt, 10000, 10000, 10000},
        {"a wait past the limit", 10000, std::nullopt, 20000, 10000, 10000},
        {"the limit lowered into the wait", 10000, 3000, 5000, 5000, 3000},
        {"the limit set in the wait", std::nullopt, 4000, 5000, 5000, 4000},
        {"lowered past the wait", 10000, 8000, 5000, 5000, std::nullopt},
        {"a later stop does not move it", 10000, 20000, 15000, 10000, 10000},
    };
    for (const auto& c : cases) {
        TestHost host;
        power_on(&host);
        pc.now_us = 1000;
        RunLimit limit(c.limit);
        std::optional<uint64_t> lived, owed;
        const int status = run_until_end([&] {
            limit.wait(
                c.until,
                [&](uint64_t t) {
                    lived = t;
                    if (c.lowered_while_living) limit.lower_to(*c.lowered_while_living);
                },
                [&](uint64_t t) {
                    owed = t;
                    EXPECT_EQ(pc.now_us, 1000u) << c.what << ": the clock moves after the end";
                });
        });
        EXPECT_EQ(lived, c.lived_to) << c.what;
        EXPECT_EQ(owed, c.ends_at) << c.what;
        EXPECT_EQ(limit.stopped(), c.ends_at.has_value()) << c.what;
        EXPECT_EQ(status, c.ends_at ? 0 : -1) << c.what;
        EXPECT_EQ(pc.now_us, c.ends_at.value_or(1000)) << c.what;
        pc.host = nullptr;
    }
}
