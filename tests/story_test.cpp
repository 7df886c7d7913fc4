// The story: its words and where they stand, the timed pages over the dimmed title picture,
// and the early end by a key that stays unread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "display/display.h"
#include "font/font.h"
#include "tests/support/machine.h"
#include "tests/support/models.h"
#include "tests/support/traces.h"
#include "title/title.h"

namespace {

// Where every line of the story stands and how long it is, and which lines open a paragraph.
struct LinePlace {
    int x, y, length;
};
struct PagePlan {
    int tick;
    std::vector<LinePlace> lines;
    std::vector<int> paragraph_rows;
};

const std::vector<PagePlan> plan = {
    {50,
     {{90, 10, 28},
      {90, 70, 28},
      {90, 80, 26},
      {90, 90, 26},
      {90, 100, 22},
      {90, 120, 26},
      {90, 130, 23}},
     {70, 120}},
    {1000,
     {{90, 70, 30}, {90, 80, 30}, {90, 90, 27}, {90, 110, 29}, {90, 120, 30}, {90, 130, 16}},
     {70, 110}},
    {2000,
     {{75, 70, 34}, {75, 80, 31}, {75, 90, 12}, {75, 110, 33}, {75, 120, 24}, {50, 140, 44}},
     {70, 110}},
    {3000,
     {{75, 70, 35}, {75, 80, 34}, {75, 90, 35}, {75, 100, 34}, {75, 120, 37}, {75, 130, 28}},
     {70, 120}},
    {4000,
     {{85, 70, 29}, {85, 80, 31}, {85, 100, 28}, {85, 110, 32}, {85, 120, 33}, {85, 130, 29}},
     {70, 100}},
    {5000,
     {{90, 70, 28}, {90, 80, 28}, {90, 90, 22}, {90, 110, 27}, {90, 120, 27}, {90, 130, 28}},
     {70, 110}},
    {6000,
     {{65, 70, 37},
      {65, 80, 37},
      {65, 90, 31},
      {65, 100, 38},
      {65, 110, 37},
      {65, 120, 27},
      {65, 140, 37},
      {65, 150, 42}},
     {70, 140}},
};

bool has_glyph(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr(" !%()*+,-./?[]", c) != nullptr;
}

int advance(char c) {
    return std::strchr("MNWmnw", c) ? 7 : 5;
}

TEST(StoryText, EveryLineHasItsPlaceLengthAndOnlyDrawableCharacters) {
    EXPECT_STREQ(story_heading, "...Long ago..");
    for (int p = 0; p < story_page_count; ++p) {
        const StoryPage& page = story_pages[p];
        const PagePlan& want = plan[static_cast<std::size_t>(p)];
        SCOPED_TRACE("page " + std::to_string(p + 1));
        EXPECT_EQ(page.tick, want.tick);
        ASSERT_EQ(page.line_count, static_cast<int>(want.lines.size()));
        for (int n = 0; n < page.line_count; ++n) {
            const StoryLine& line = page.lines[n];
            const LinePlace& place = want.lines[static_cast<std::size_t>(n)];
            const std::string text = line.text;
            SCOPED_TRACE("line \"" + text + "\"");
            EXPECT_EQ(line.x, place.x);
            EXPECT_EQ(line.y, place.y);
            EXPECT_EQ(static_cast<int>(text.size()), place.length);
            int right = line.x;
            for (char c : text) {
                EXPECT_TRUE(has_glyph(c)) << "character '" << c << "'";
                right += advance(c);
            }
            EXPECT_LE(right, 320);
            // A paragraph opens with exactly two spaces; no other line starts or ends with one.
            const bool opens =
                std::count(want.paragraph_rows.begin(), want.paragraph_rows.end(), line.y) > 0;
            const std::size_t first_word = text.find_first_not_of(' ');
            EXPECT_EQ(first_word, opens ? 2u : 0u);
            EXPECT_NE(text.back(), ' ');
        }
    }
}

class Story : public testing::Test {
  protected:
    void SetUp() override {
        power_on(&host);
        back_buffer = allocate_block(page_bytes);
        // A title picture of every colour, and a palette with levels from 0 to 63.
        for (int i = 0; i < page_bytes; ++i)
            screen[i] = static_cast<uint8_t>(i % 317);
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c)
                pc.dac[i][c] = static_cast<uint8_t>((i * 7 + c * 20) % 64);
        pc.dac[15][0] = pc.dac[15][1] = pc.dac[15][2] = 50;
        std::memcpy(start_dac, pc.dac, sizeof start_dac);
        capture_screen();
        save_resume_palette();
        picture.assign(back_buffer, back_buffer + page_bytes);
        pen_colour = 3;
    }
    void TearDown() override {
        release_block(back_buffer);
        back_buffer = nullptr;
    }

    struct Wipe {
        int tick;  // story ticks before it
        uint64_t at_us;
    };
    // Plays the story and reads its trace: the ticks (10 ms delays outside the wipes), the
    // wipes, and the fade steps before the first tick and after the last wipe.
    void play() {
        start_us = pc.now_us;
        const auto trace = timed_events(traced([] { play_story(); }));
        std::vector<std::string> ev;
        for (const TraceEvent& e : trace)
            ev.push_back(e.what);
        wipe_pattern_ok = true;
        for (std::size_t i = 0; i < ev.size(); ++i) {
            if (ev[i] == "retrace") {
                // A fade step: the retrace, then all 256 entries.
                ++(wipes.empty() && ticks == 0 ? fades_before : fades_after);
                i += 256;
            } else if (ev[i] == white) {
                wipes.push_back({ticks, trace[i].at_us});
                // 53 steps from white down to level 11, 10 ms apart, the picture, white again.
                if (i + 107 >= ev.size()) {
                    wipe_pattern_ok = false;
                    break;
                }
                for (int k = 0; k <= 52; ++k)
                    wipe_pattern_ok &= ev[i + 2 * k] == dac_event(15, 63 - k, 63 - k, 63 - k) &&
                                       ev[i + 2 * k + 1] == "delay 10";
                wipe_pattern_ok &= ev[i + 106] == "retrace" && ev[i + 107] == white;
                i += 107;
            } else if (ev[i] == "delay 10") {
                ++ticks;
            } else {
                wipe_pattern_ok = false;  // nothing else belongs in the story
            }
        }
    }
    // The screen that a page shows: the captured picture with the lines drawn in colour 15.
    std::vector<uint8_t> picture_with(const StoryLine* lines, int count) {
        std::vector<uint8_t> saved(screen, screen + page_bytes);
        std::copy(picture.begin(), picture.end(), screen);
        set_pen_colour(15);
        for (int n = 0; n < count; ++n) {
            set_pen_position(lines[n].x, lines[n].y);
            draw_text(lines[n].text);
        }
        std::vector<uint8_t> out(screen, screen + page_bytes);
        std::copy(saved.begin(), saved.end(), screen);
        return out;
    }
    static std::vector<uint8_t> page_of(const WatchingHost::Sight& sight) {
        return {sight.window.begin(), sight.window.begin() + page_bytes};
    }
    void expect_palette_back() {
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c) {
                const int want = i == 15  ? 63
                                 : i < 16 ? std::max(start_dac[i][c] - 20, 0)
                                          : start_dac[i][c];
                EXPECT_EQ(pc.dac[i][c], want) << "entry " << i << " component " << c;
            }
        EXPECT_EQ(pen_colour, 15);
        EXPECT_TRUE(std::equal(picture.begin(), picture.end(), screen));
    }

    std::vector<int> wipe_ticks() const {
        std::vector<int> v;
        for (const Wipe& w : wipes)
            v.push_back(w.tick);
        return v;
    }

    const std::string white = dac_event(15, 63, 63, 63);
    WatchingHost host;
    uint8_t start_dac[256][3];
    std::vector<uint8_t> picture;
    uint64_t start_us = 0;
    int ticks = 0, fades_before = 0, fades_after = 0;
    std::vector<Wipe> wipes;
    bool wipe_pattern_ok = false;  // and nothing else in the trace
};

}  // namespace

TEST_F(Story, WithoutAKeyTheSevenPagesComeAtTheirTicksAndTheStoryEndsAfter7301) {
    play();
    EXPECT_EQ(fades_before, 20);
    EXPECT_EQ(ticks, 7301);
    EXPECT_EQ(wipe_ticks(), (std::vector<int>{50, 1000, 2000, 3000, 4000, 5000, 6000, 7301}));
    EXPECT_TRUE(wipe_pattern_ok);
    EXPECT_EQ(fades_after, 20);
    // About 73 s of ticks and 4.24 s of wipes.
    EXPECT_NEAR(static_cast<double>(pc.now_us - start_us) / 1e6, 73.01 + 8 * 0.53, 0.7);
    expect_palette_back();
    EXPECT_EQ(pc.key_count, 0);
}

TEST_F(Story, EachPageShowsItsLinesInWhiteOverTheDimmedPicture) {
    // Halfway through each page; the heading before the first page. A tick is 10 ms, the
    // dimming takes 0.3 s, each wipe before about 0.54 s.
    std::vector<uint64_t> at_ms = {500};
    for (int p = 0; p < story_page_count; ++p) {
        const int next = p + 1 < story_page_count ? story_pages[p + 1].tick : 7301;
        at_ms.push_back(300 + 10 * static_cast<uint64_t>(story_pages[p].tick + next) / 2 +
                        540 * static_cast<uint64_t>(p + 1));
    }
    for (uint64_t ms : at_ms)
        host.at_us.push_back(start_us + ms * 1000);
    play();
    ASSERT_EQ(host.seen.size(), at_ms.size());
    const StoryLine heading = {100, 100, story_heading};
    EXPECT_TRUE(same_window(page_of(host.seen[0]), picture_with(&heading, 1))) << "the heading";
    for (int p = 0; p < story_page_count; ++p)
        EXPECT_TRUE(same_window(page_of(host.seen[static_cast<std::size_t>(p) + 1]),
                                picture_with(story_pages[p].lines, story_pages[p].line_count)))
            << "page " << p + 1;
}

TEST_F(Story, AKeyAlreadyWaitingEndsItBeforeTheFirstPageAndStaysUnread) {
    pc_deliver_key(keystroke_enter);
    play();
    EXPECT_EQ(fades_before, 20);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(wipe_ticks(), (std::vector<int>{0}));
    EXPECT_TRUE(wipe_pattern_ok);
    EXPECT_EQ(fades_after, 20);
    expect_palette_back();
    EXPECT_EQ(pc.key_count, 1);
    EXPECT_EQ(read_key(), 13);
}

TEST_F(Story, AKeyDuringPage3EndsItAtTheNextTick) {
    // Page 3 stands from about 22 s to 32 s into the story.
    const uint64_t key_us = start_us + 27000000;
    host.keys = {{key_us, keystroke_right}};
    play();
    ASSERT_EQ(wipes.size(), 4u);
    EXPECT_EQ(wipe_ticks(), (std::vector<int>{50, 1000, 2000, wipes[3].tick}));
    EXPECT_GT(wipes[3].tick, 2000);
    EXPECT_LT(wipes[3].tick, 3000);
    // The key arrives during a tick's delay; the test after that delay ends the story.
    EXPECT_GE(wipes[3].at_us, key_us);
    EXPECT_LT(wipes[3].at_us, key_us + 10000);
    EXPECT_EQ(fades_after, 20);
    expect_palette_back();
    EXPECT_EQ(pc.key_count, 1);
}

TEST_F(Story, TheHeadingAppearsOnlyAfterTheTwentyFadeStepsHaveDimmedThePicture) {
    // At each fade step's retrace the picture is still the plain title, with colour 15 one
    // level darker each time; the heading is there from the first tick on.
    const uint64_t first_retrace = next_retrace_after(pc.now_us);
    for (uint64_t t = first_retrace, step = 0; step < 20; t = next_retrace_after(t), ++step)
        host.at_us.push_back(t);
    host.at_us.push_back(host.at_us.back() + 1);
    play();
    ASSERT_EQ(host.seen.size(), 21u);
    const StoryLine heading = {100, 100, story_heading};
    const std::vector<uint8_t> with_heading = picture_with(&heading, 1);
    for (std::size_t step = 0; step < 21; ++step) {
        const WatchingHost::Sight& sight = host.seen[step];
        EXPECT_TRUE(same_window(page_of(sight), step < 20 ? picture : with_heading))
            << "after " << step << " fade steps";
        EXPECT_EQ(sight.dac[3 * 15], static_cast<int>(50 - step))
            << "after " << step << " fade steps";
    }
}
