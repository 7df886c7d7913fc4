// Long runs, headless: a virtual day of the title menu (the idle cycle turns over, the story
// comes again and again) and a virtual hour of walking the map from a key file. Memory stays
// flat, the sanitizer build finds nothing, and the same options give the same run.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/files.h"

namespace {

struct Peak {
    int status;
    long peak_kb;
};

// Runs the game in dir with these arguments; the peak memory is the game's own, as
// /usr/bin/time reads it when the game ends.
Peak run_measured(const std::string& dir, const std::string& arguments) {
    const RunResult run = run_command("cd '" + dir + "' && /usr/bin/time -f 'peak %M kB' '" +
                                      MANAFALL_BINARY + std::string("' ") + arguments);
    const std::size_t at = run.output.rfind("peak ");
    return {run.status, at == std::string::npos ? -1 : std::stol(run.output.substr(at + 5))};
}

}  // namespace

TEST(Soak, ADayOfTheMenuInFlatMemory) {
    const std::string dir = test_dir("soak_menu");
    // The intro is skipped by a key the menu ignores; the rest is the menu left alone.
    const std::string game = "--headless --keys @100:x ";
    const Peak hour = run_measured(dir, game + "--max-ms 3600000 --snapshot hour.raw");
    const Peak day = run_measured(dir, game + "--max-ms 86400000 --snapshot a.raw");
    const Peak again = run_measured(dir, game + "--max-ms 86400000 --snapshot b.raw");
    ASSERT_EQ(hour.status, 0);
    ASSERT_GT(hour.peak_kb, 0);
    ASSERT_EQ(day.status, 0);
    ASSERT_EQ(again.status, 0);
    // Twenty-four times as long, no more memory (a little slack for the allocator).
    EXPECT_LE(day.peak_kb, hour.peak_kb + hour.peak_kb / 10 + 512)
        << "an hour " << hour.peak_kb << " kB, a day " << day.peak_kb << " kB";
    EXPECT_EQ(read_file(dir + "/a.raw"), read_file(dir + "/b.raw"));
    EXPECT_EQ(read_file(dir + "/a.raw").size(), 65536u + 768u);
}

TEST(Soak, AnHourOfWalkingFromAKeyFileGivesTheSameRunTwice) {
    const std::string dir = test_dir("soak_walk");
    // Explorer from 3 s, then a move every 240 ms for an hour: 15000 moves round a square, so
    // the player comes back and walks the same ground again.
    {
        std::ofstream keys(dir + "/walk.keys");
        keys << "# an hour of walking\n@100:x,@3000:enter\n";
        const char* round[] = {"up", "right", "down", "left"};
        for (int move = 0; move < 15000; ++move)
            keys << "@" << 3240 + 240 * move << ":" << round[(move / 5) % 4] << "\n";
    }
    const std::string game = "--headless --keys-file walk.keys --max-ms 3610000 ";
    const Peak first = run_measured(dir, game + "--trace a.txt --snapshot a.raw");
    const Peak second = run_measured(dir, game + "--trace b.txt --snapshot b.raw");
    ASSERT_EQ(first.status, 0);
    ASSERT_EQ(second.status, 0);
    const std::string trace = read_text(dir + "/a.txt");
    EXPECT_TRUE(trace.ends_with("3610000000 exit 0\n"));
    EXPECT_GT(std::count(trace.begin(), trace.end(), '\n'), 15000 * 11);  // every frame is there
    EXPECT_TRUE(trace == read_text(dir + "/b.txt"));
    EXPECT_EQ(read_file(dir + "/a.raw"), read_file(dir + "/b.raw"));
    RecordProperty("peak_kb", std::to_string(first.peak_kb));
}
