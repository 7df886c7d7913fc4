// Long runs, headless: a virtual day of the title menu (the idle cycle turns over, the story
// comes again and again) and a virtual hour of walking the map from a key file (ten minutes in
// the sanitizer build). Memory stays flat, the sanitizer build finds nothing, and the same
// options give the same run.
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

// The sanitizer build runs the game about ten times slower: it walks ten virtual minutes
// (2500 moves, the same ground several times over), the release build the whole hour.
#if defined(__SANITIZE_ADDRESS__)
constexpr int walk_minutes = 10;
#else
constexpr int walk_minutes = 60;
#endif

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
    // Explorer from 3 s, then a move every 240 ms: 250 moves a minute round a square, so the
    // player comes back and walks the same ground again.
    const int moves = 250 * walk_minutes;
    {
        std::ofstream keys(dir + "/walk.keys");
        keys << "# " << walk_minutes << " minutes of walking\n@100:x,@3000:enter\n";
        const char* round[] = {"up", "right", "down", "left"};
        for (int move = 0; move < moves; ++move)
            keys << "@" << 3240 + 240 * move << ":" << round[(move / 5) % 4] << "\n";
    }
    const std::string end_ms = std::to_string(walk_minutes * 60000 + 10000);
    const std::string game = "--headless --keys-file walk.keys --max-ms " + end_ms + " ";
    const Peak first = run_measured(dir, game + "--trace a.txt --snapshot a.raw");
    const Peak second = run_measured(dir, game + "--trace b.txt --snapshot b.raw");
    ASSERT_EQ(first.status, 0);
    ASSERT_EQ(second.status, 0);
    const std::string trace = read_text(dir + "/a.txt");
    EXPECT_TRUE(trace.ends_with(end_ms + "000 exit 0\n"));
    EXPECT_GT(std::count(trace.begin(), trace.end(), '\n'), moves * 11);  // every frame is there
    EXPECT_TRUE(trace == read_text(dir + "/b.txt"));
    EXPECT_EQ(read_file(dir + "/a.raw"), read_file(dir + "/b.raw"));
    RecordProperty("peak_kb", std::to_string(first.peak_kb));
}
