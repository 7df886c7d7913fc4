// Data files that are not plain files of records: the game treats a pipe, a device or a
// folder as a file it cannot read, and reads no more of a huge file than its records.
#include <gtest/gtest.h>

#include "tests/support/files.h"

TEST(DataFiles, PipesDevicesAndHugeFilesShowWhatTheirRecordsShow) {
    LINUX_ONLY("a pipe or a device under a file's name");
    const std::string odd = test_dir("data_odd"), plain = test_dir("data_plain");
    const std::string data = MANAFALL_DATA_DIR;
    // Odd: menu.dat a pipe nobody writes, tile.dat endless zeros, maps.dat the real map
    // followed by 100 MiB of nothing (sparse). Plain: the files the game reads the same way.
    ASSERT_EQ(run_command("cd '" + odd +
                          "' && mkfifo menu.dat && ln -s /dev/zero tile.dat && "
                          "cp '" +
                          data + "/maps.dat' maps.dat && truncate -s 100M maps.dat")
                  .status,
              0);
    ASSERT_EQ(run_command("cp '" + data + "/maps.dat' '" + plain + "/maps.dat'").status, 0);
    // Intro skipped, explorer entered, one step down.
    const std::string args =
        "--headless --max-ms 6000 --keys @100:esc,@3000:enter,@4500:down --snapshot end.raw";
    const RunResult a =
        run_command("cd '" + odd + "' && timeout -k 5 60 '" MANAFALL_BINARY "' --data . " + args);
    ASSERT_EQ(a.status, 0) << a.output;
    const RunResult b = run_manafall(plain, "--data . " + args);
    ASSERT_EQ(b.status, 0) << b.output;
    const auto odd_end = read_file(odd + "/end.raw"), plain_end = read_file(plain + "/end.raw");
    ASSERT_EQ(odd_end.size(), 65536u + 768u);
    EXPECT_TRUE(odd_end == plain_end);
}
