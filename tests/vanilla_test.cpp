// Vanilla runs through the real binary, headless: what their trace, recorded keys and PNG
// snapshots say of them, and a replay of the recorded keys that is vanilla again, beside the
// same run by default. The map is the open field left without maps.dat, so Left, Left and
// Right from the entry meet no blocked cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

struct Outputs {
    std::vector<std::string> trace;
    std::string keys;
    std::string png;
    std::vector<uint8_t> raw;
};

Outputs run_in(const std::string& dir, const std::string& arguments) {
    const RunResult run =
        run_manafall(dir,
                     "--headless --data . --trace run.trace --record-keys run.keys "
                     "--snapshot-at 19000:view.png --snapshot-at 19000:view.raw " +
                         arguments);
    EXPECT_EQ(run.status, 1) << arguments << "\n" << run.output;
    const std::vector<uint8_t> png = read_file(dir + "/view.png");
    return {read_lines(dir + "/run.trace"), read_text(dir + "/run.keys"),
            std::string(png.begin(), png.end()), read_file(dir + "/view.raw")};
}

long retraces(const std::vector<std::string>& trace) {
    return std::count_if(trace.begin(), trace.end(),
                         [](const std::string& l) { return l.ends_with(" retrace"); });
}

}  // namespace

TEST(VanillaRun, SaysSoInItsRecordsAndItsKeysReplayAsVanilla) {
    const std::string dir = test_dir("vanilla_run");
    write_file(dir + "/menu.dat", std::vector<uint8_t>(100 * 400, 0));
    // Enter skips the intro and opens the explorer; Right comes after two Lefts.
    const std::string keys = "--keys enter,left,left,right,@20000:enter";
    const struct {
        const char* what;
        const char* option;
        const char* first_line;
        const char* yellow;  // the title palette's first write of entry 212
    } modes[] = {
        {"default", "", "0 seed 0", "dac 212 63 57 16"},
        {"vanilla", "--vanilla ", "0 vanilla", "dac 212 71 57 16"},
    };
    std::vector<Outputs> seen;
    for (const auto& m : modes) {
        SCOPED_TRACE(m.what);
        const bool vanilla = *m.option != '\0';
        const Outputs out = run_in(dir, m.option + keys);
        ASSERT_FALSE(out.trace.empty());
        EXPECT_EQ(out.trace[0], m.first_line);
        EXPECT_EQ(std::count(out.trace.begin(), out.trace.end(), "0 vanilla"), vanilla ? 1 : 0);
        const auto yellow = std::find_if(out.trace.begin(), out.trace.end(), [](const auto& l) {
            return l.find(" dac 212 ") != std::string::npos;
        });
        ASSERT_NE(yellow, out.trace.end());
        EXPECT_EQ(*yellow, std::string("0 ") + m.yellow);
        EXPECT_EQ(out.keys.find("\n# clock 0\n# vanilla\n") != std::string::npos, vanilla)
            << out.keys;
        EXPECT_EQ(out.png.find(std::string("tEXtComment\0vanilla", 19)) != std::string::npos,
                  vanilla);
        EXPECT_EQ(out.png.find("tEXt"), vanilla ? out.png.find("tEXtComment") : std::string::npos);
        EXPECT_EQ(out.raw.size(), 65536u + 768u);  // the raw state has no room for a note
        // The recorded keys alone give the same run again, vanilla or not.
        const RunResult replay =
            run_manafall(dir, "--headless --data . --keys-file run.keys --trace replay.trace");
        EXPECT_EQ(replay.status, 1) << replay.output;
        EXPECT_TRUE(read_lines(dir + "/replay.trace") == out.trace);
        seen.push_back(out);
    }
    // The refused Right draws no frames, and the view stays where the Lefts left it.
    EXPECT_EQ(retraces(seen[0].trace) - retraces(seen[1].trace), 11);
    EXPECT_NE(seen[0].raw, seen[1].raw);
}
