// Files on disk on every system: the null device is written as it is, never replaced, and a
// folder, a missing folder or no name at all is no output.
#include "files/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/files.h"

TEST(FileWriting, ADeviceIsWrittenAsItIsAndAFolderOrAMissingOneNotAtAll) {
    OutputFile device;
    ASSERT_TRUE(device.open(null_device)) << std::strerror(errno);
    EXPECT_GE(std::fputs("gone", device.file()), 0);
    EXPECT_TRUE(device.finish()) << std::strerror(errno);
    ASSERT_NE(not_a_file(null_device), nullptr) << "still the device, not a file in its place";
    EXPECT_STREQ(not_a_file(null_device), "a device");
    OutputFile only_files;
    EXPECT_FALSE(only_files.open(null_device, OutputFile::Takes::only_a_file));
    EXPECT_EQ(errno, EEXIST);
    std::string temp = "something";
    std::FILE* tool_device = open_beside(null_device, "wb", temp);
    ASSERT_NE(tool_device, nullptr) << std::strerror(errno);
    EXPECT_EQ(temp, "");
    EXPECT_EQ(std::fclose(tool_device), 0);

    const std::string dir = test_dir("files_not_beside");
    struct Case {
        std::string path;
        int error;
    };
    for (const Case& c :
         {Case{dir, EISDIR}, Case{dir + "/missing/out.dat", ENOENT}, Case{"", ENOENT}}) {
        OutputFile out;
        errno = 0;
        EXPECT_FALSE(out.open(c.path)) << c.path;
        EXPECT_EQ(errno, c.error) << c.path;
        errno = 0;
        EXPECT_EQ(open_beside(c.path, "wb", temp), nullptr) << c.path;
        EXPECT_EQ(errno, c.error) << c.path;
    }
    EXPECT_TRUE(std::filesystem::is_empty(path_of(dir)));
}
