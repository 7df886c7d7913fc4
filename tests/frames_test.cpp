// The display as hosts show it: what it shows, and its frames paced to a real clock.
#include "host/frames/frames.h"

#include <gtest/gtest.h>

#include <cstring>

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

TEST(FramePacer, PacesEachRetraceToItsRealMomentAndDropsLag) {
    FramePacer pacer(1000000);  // virtual time 0 is real second 1
    // A wait of 40 ms holds the display frames at 14285 and 28571 us.
    std::vector<uint64_t> frames;
    while (const auto frame = pacer.next_frame(40000)) {
        frames.push_back(*frame);
        pacer.reached(*frame);
    }
    EXPECT_EQ(frames, (std::vector<uint64_t>{14285, 28571}));
    EXPECT_FALSE(pacer.next_frame(42856)) << "the next frame starts at 42857";
    EXPECT_EQ(pacer.next_frame(42857), 42857u);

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
    for (const auto& c : cases)
        EXPECT_EQ(pacer.sleep_until(c.t, c.now), c.sleep) << c.t << " at " << c.now;
}
