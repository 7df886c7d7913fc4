// F12 that cannot save its picture, on an X server of the test's own (Xvfb): the player at the
// window learns it from the title, for as long as a saved picture's name shows there.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/files.h"
#include "tests/support/own_display.h"

TEST(WindowKeys, AFailedF12SaysWhyInTheTitle) {
    const std::string dir = test_dir("window_f12_failed");
    const RunResult run = f12_in_own_display(dir, ": > file && ", "--screenshot-dir file",
                                             "^Manafall - screenshot failed: Not a directory$");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(run.output.find("never"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("manafall: no screenshot: cannot make file: Not a directory\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(read_text(dir + "/file"), "") << "the file in the way is left as it was";
}
