// A whole run recorded headless: the GIF's frames follow the display and its delays add up
// to the run's virtual time.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include "tests/support/files.h"

TEST(Recording, TheIntroAsAGifAddsUpToTheRunsTime) {
    const std::string dir = test_dir("record_intro");
    // The full intro and the title for a while, and a snapshot to compare the end with.
    const RunResult run = run_manafall(
        dir, "--headless --max-ms 12345 --record intro.gif --snapshot-at 12300:at.raw");
    ASSERT_EQ(run.status, 0) << run.output;
    int error = 0;
    GifFileType* gif = DGifOpenFileName((dir + "/intro.gif").c_str(), &error);
    ASSERT_NE(gif, nullptr) << GifErrorString(error);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    // Retrace 861 comes at 12300 ms exactly: the frame shown then has the DAC of that moment.
    int total_cs = 0;
    const SavedImage* shown = nullptr;
    for (int i = 0; i < gif->ImageCount; ++i) {
        GraphicsControlBlock gcb;
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &gcb), GIF_OK);
        // Browsers play anything shorter at 10 cs.
        EXPECT_GE(gcb.DelayTime, 2) << "frame " << i;
        if (total_cs <= 1230 && 1230 < total_cs + gcb.DelayTime) shown = &gif->SavedImages[i];
        total_cs += gcb.DelayTime;
    }
    EXPECT_EQ(total_cs, 1234);
    // The intro is an animation of hundreds of pictures, not a handful.
    EXPECT_GT(gif->ImageCount, 200);
    const auto at = read_file(dir + "/at.raw");
    ASSERT_EQ(at.size(), 65536u + 768u);
    ASSERT_NE(shown, nullptr);
    const ColorMapObject* map =
        shown->ImageDesc.ColorMap ? shown->ImageDesc.ColorMap : gif->SColorMap;
    ASSERT_NE(map, nullptr);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(map->Colors[i].Red, shown_level(at[65536 + 3 * i])) << "entry " << i;
    DGifCloseFile(gif, &error);
}
