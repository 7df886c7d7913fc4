// The GIF recording: what a viewer plays back is what the virtual display showed, for as long
// as it showed it, and the file appears complete or not at all.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <numeric>

#include "host/outputs/outputs.h"
#include "tests/support/files.h"
#include "tests/support/machine.h"

namespace {

constexpr int width = 320, height = 200;

// What the display shows, as the eye sees it.
struct Shown {
    std::vector<uint32_t> pixels;  // 0xRRGGBB
    std::array<uint8_t, 768> colours;
};

Shown shown_now() {
    Shown out{std::vector<uint32_t>(page_bytes, 0), {}};
    if (pc.mode != mode_graphics) return out;
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            out.colours[3 * i + c] =
                static_cast<uint8_t>((pc.dac[i][c] << 2) | (pc.dac[i][c] >> 4));
    for (int p = 0; p < page_bytes; ++p) {
        const uint8_t* rgb = &out.colours[3 * pc.video[p]];
        out.pixels[p] = uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
    }
    return out;
}

struct PlayedFrame {
    int delay_cs;
    Shown shown;  // the screen after the frame is drawn; colours: the frame's own map
};

// Plays a GIF the way a viewer does: each frame drawn over the screen the one before left.
// Also checks what every frame of a recording must be.
std::vector<PlayedFrame> play(const std::string& path) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) {
        ADD_FAILURE() << path << ": " << GifErrorString(error);
        return {};
    }
    std::vector<PlayedFrame> frames;
    EXPECT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
    EXPECT_EQ(gif->SWidth, width);
    EXPECT_EQ(gif->SHeight, height);
    EXPECT_NE(gif->SColorMap, nullptr);
    std::vector<uint32_t> screen(page_bytes, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& d = image.ImageDesc;
        GraphicsControlBlock control{};
        EXPECT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK) << "frame " << i;
        // Browsers play anything shorter at 10 cs, a run several times too slow.
        if (gif->ImageCount > 1) {
            EXPECT_GE(control.DelayTime, 2) << "frame " << i;
        }
        EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT) << "frame " << i;
        EXPECT_EQ(control.TransparentColor, NO_TRANSPARENT_COLOR) << "frame " << i;
        if (!d.ColorMap || d.ColorMap->ColorCount != 256 || d.Left < 0 || d.Top < 0 ||
            d.Left + d.Width > width || d.Top + d.Height > height) {
            ADD_FAILURE() << "frame " << i << " has no 256-colour map or lies off the screen";
            break;
        }
        PlayedFrame frame{control.DelayTime, {}};
        for (int c = 0; c < 256; ++c) {
            const GifColorType rgb = d.ColorMap->Colors[c];
            frame.shown.colours[3 * c] = rgb.Red;
            frame.shown.colours[3 * c + 1] = rgb.Green;
            frame.shown.colours[3 * c + 2] = rgb.Blue;
        }
        if (i == 0) {
            EXPECT_EQ(std::memcmp(gif->SColorMap->Colors, d.ColorMap->Colors, 768), 0)
                << "the screen's colours are the first frame's";
        }
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const GifColorType rgb = d.ColorMap->Colors[image.RasterBits[y * d.Width + x]];
                screen[(d.Top + y) * width + d.Left + x] =
                    uint32_t{rgb.Red} << 16 | uint32_t{rgb.Green} << 8 | rgb.Blue;
            }
        frame.shown.pixels = screen;
        frames.push_back(std::move(frame));
    }
    // Viewers loop the animation.
    bool loops = false;
    if (gif->ImageCount > 0) {
        const SavedImage& first = gif->SavedImages[0];
        for (int b = 0; b + 1 < first.ExtensionBlockCount; ++b) {
            const ExtensionBlock& app = first.ExtensionBlocks[b];
            const ExtensionBlock& data = first.ExtensionBlocks[b + 1];
            loops |= app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
                     std::memcmp(app.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount == 3 &&
                     data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0;
        }
    }
    EXPECT_TRUE(loops) << "no NETSCAPE2.0 loop extension before the first frame";
    DGifCloseFile(gif, &error);
    return frames;
}

void plot(int x, int y, uint8_t colour) {
    pc.video[y * width + x] = colour;
}

class GifRecording : public ::testing::Test {
  protected:
    void SetUp() override {
        power_on(nullptr);
        dir_ = test_dir(std::string("gif_") +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
        path_ = dir_ + "/run.gif";
    }
    std::string dir_, path_;
};

}  // namespace

TEST_F(GifRecording, FramesAreThePicturesShownForAsLongAsTheyWereShown) {
    const auto r = retrace_start_us;  // 0 14285 28571 42857 57142 71428 85714 100000 114285 ...
    struct Step {
        uint64_t t_us;
        std::function<void()> change;
    };
    const Step steps[] = {
        /* 0 */ {0, [] {}},
        /* 1 */ {r(1), [] {}},  // nothing changed: the same frame goes on
        /* 2 */ {r(2), [] { plot(100, 50, 40), plot(102, 51, 40); }},
        /* 3 */ {r(3), [] { set_dac_entry(40, 10, 20, 30); }},
        /* 4 */ {r(4), [] { plot(319, 199, 7); }},
        /* 5 */ {r(5), [] { plot(0, 0, 7); }},
        /* 6 */ {75000, [] { plot(160, 100, 3); }},  // replaces step 5's picture, at its start
        /* 7 */ {r(6), [] { plot(160, 100, 0); }},
        /* 8 */ {r(7), [] { set_video_mode(mode_text); }},  // text mode shows black
        /* 9 */ {r(8), [] { set_video_mode(mode_graphics); }},
        /* 10 */ {r(9), [] { set_dac_entry(1, pc.dac[1][0], pc.dac[1][1], pc.dac[1][2]); }},
        /* 11 */ {1000000, [] { plot(5, 5, 5); }},  // under a centisecond before the end
    };
    constexpr uint64_t end_us = 1005000;
    // The frames: the step whose picture each shows, and for how many centiseconds (the
    // centisecond ticks its picture's start and end passed).
    // Pictures that would last under 2 cs are merged with the next: the frame starts with the
    // first and shows the last.
    const std::pair<int, int> expected[] = {{0, 2}, {2, 2}, {4, 3}, {7, 3}, {9, 90}};

    GifRecorder gif;
    ASSERT_EQ(gif.open(path_), "");
    EXPECT_TRUE(gif.is_open());
    std::vector<Shown> shown;
    for (const Step& step : steps) {
        step.change();
        shown.push_back(shown_now());
        gif.frame(step.t_us);
    }
    ASSERT_EQ(gif.finish(end_us), "");
    EXPECT_FALSE(gif.is_open());

    const std::vector<PlayedFrame> frames = play(path_);
    ASSERT_EQ(frames.size(), std::size(expected));
    int total = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto [step, delay] = expected[i];
        EXPECT_EQ(frames[i].delay_cs, delay) << "frame " << i;
        EXPECT_TRUE(frames[i].shown.pixels == shown[step].pixels)
            << "frame " << i << " does not show step " << step;
        EXPECT_TRUE(frames[i].shown.colours == shown[step].colours) << "frame " << i;
        total += frames[i].delay_cs;
    }
    EXPECT_EQ(total, 100);  // the run's length in whole centiseconds
}

TEST_F(GifRecording, NoFrameIsTooShortForABrowserAndTheRunKeepsItsLength) {
    const auto r = retrace_start_us;
    struct Case {
        const char* what;
        std::vector<uint64_t> changes_us;  // picture k appears at changes_us[k]
        uint64_t end_us;
        std::vector<std::pair<int, int>> frames;  // the picture each shows, for how many cs
    };
    const Case cases[] = {
        {"2 cs apart", {0, 20000, 40000}, 60000, {{0, 2}, {1, 2}, {2, 2}}},
        {"one picture a retrace (the intro)",
         {r(0), r(1), r(2), r(3), r(4), r(5)},  // the ticks: 0 1 2 4 5 7, the end 8
         r(6),
         {{1, 2}, {2, 2}, {4, 4}}},
        {"a burst within one cs", {0, 1000, 2000, 3000}, 50000, {{3, 5}}},
        {"the later picture of a merged pair", {0, 19999, 20000}, 40000, {{1, 2}, {2, 2}}},
        {"a picture lasting a tick only", {0, 30000, 40000}, 90000, {{0, 3}, {2, 6}}},
        {"a last picture too short gives its time to the frame before",
         {0, 30000},
         40000,
         {{0, 4}}},
        {"a last picture of no whole cs", {0, 30000}, 30001, {{0, 3}}},
        {"the only frame may be short", {0}, 15000, {{0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        power_on(nullptr);
        GifRecorder gif;
        ASSERT_EQ(gif.open(path_), "");
        std::vector<Shown> pictures;
        for (std::size_t k = 0; k < c.changes_us.size(); ++k) {
            plot(static_cast<int>(k), 0, static_cast<uint8_t>(k + 1));
            pictures.push_back(shown_now());
            gif.frame(c.changes_us[k]);
        }
        ASSERT_EQ(gif.finish(c.end_us), "");
        const std::vector<PlayedFrame> frames = play(path_);
        ASSERT_EQ(frames.size(), c.frames.size());
        int total = 0;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const auto [picture, delay] = c.frames[i];
            EXPECT_EQ(frames[i].delay_cs, delay) << "frame " << i;
            EXPECT_TRUE(frames[i].shown.pixels == pictures[picture].pixels)
                << "frame " << i << " does not show picture " << picture;
            total += frames[i].delay_cs;
        }
        EXPECT_EQ(total, static_cast<int>(c.end_us / 10000));
    }
}

TEST_F(GifRecording, PicturesHeldLongerThanAFrameCanSayGoOnInRepeats) {
    struct Case {
        uint64_t held_cs;
        std::vector<int> delays;  // of the first picture's frames, then the second's
    };
    const Case cases[] = {
        {65535, {65535, 2}},
        {65536, {65534, 2, 2}},
        {70000, {65535, 4465, 2}},
        {2 * 65535 + 5, {65535, 65535, 5, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held_cs);
        set_video_mode(mode_graphics);
        GifRecorder gif;
        ASSERT_EQ(gif.open(path_), "");
        plot(10, 10, 12);
        const Shown first = shown_now();
        gif.frame(0);
        plot(10, 10, 13);
        const Shown second = shown_now();
        gif.frame(c.held_cs * 10000 + 3);
        ASSERT_EQ(gif.finish((c.held_cs + 2) * 10000 + 3), "");
        const std::vector<PlayedFrame> frames = play(path_);
        ASSERT_EQ(frames.size(), c.delays.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].delay_cs, c.delays[i]) << "frame " << i;
            const Shown& want = i + 1 < frames.size() ? first : second;
            EXPECT_TRUE(frames[i].shown.pixels == want.pixels) << "frame " << i;
        }
    }
}

TEST_F(GifRecording, ARunShorterThanACentisecondIsOneFrame) {
    GifRecorder gif;
    ASSERT_EQ(gif.open(path_), "");
    gif.frame(0);
    plot(1, 1, 9);
    gif.frame(4000);  // within the first centisecond: it replaces the first picture
    const Shown last = shown_now();
    ASSERT_EQ(gif.finish(9999), "");
    const std::vector<PlayedFrame> frames = play(path_);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].delay_cs, 0);
    EXPECT_TRUE(frames[0].shown.pixels == last.pixels);
}

TEST_F(GifRecording, TheFileAppearsCompleteOrNotAtAll) {
    // A path that cannot be written is refused when the recording opens.
    for (const std::string& bad : {dir_ + "/no/such/folder/run.gif", dir_}) {
        GifRecorder gif;
        const std::string error = gif.open(bad);
        EXPECT_EQ(error.rfind("cannot write recording " + bad + ": ", 0), 0u) << error;
        EXPECT_FALSE(gif.is_open());
    }
    EXPECT_EQ(files_in(dir_), std::vector<std::string>{});

    // An earlier file stays as it was until the new recording is finished, and a recording
    // never finished leaves nothing behind.
    write_file(path_, {'o', 'l', 'd'});
    {
        GifRecorder gif;
        ASSERT_EQ(gif.open(path_), "");
        gif.frame(0);
        plot(3, 3, 3);
        gif.frame(500000);
        EXPECT_EQ(files_in(dir_).size(), 2u);  // the old file and the one being written
    }
    EXPECT_EQ(files_in(dir_), std::vector<std::string>{"run.gif"});
    EXPECT_EQ(read_file(path_), (std::vector<uint8_t>{'o', 'l', 'd'}));

    GifRecorder gif;
    ASSERT_EQ(gif.open(path_), "");
    gif.frame(0);
    ASSERT_EQ(gif.finish(20000), "");
    EXPECT_EQ(files_in(dir_), std::vector<std::string>{"run.gif"});
    EXPECT_EQ(play(path_).size(), 1u);
}
