// F12 that cannot save its picture says the system's reason and leaves nothing behind: a file
// where its folder goes, a folder it may not write (modes), a full disk (a file size limit).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "host/window/window.h"
#include "tests/support/files.h"
#include "tests/support/machine.h"

namespace {

// A file size limit: writes beyond it fail as on a full disk.
struct DiskFullAfter {
    explicit DiskFullAfter(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
        rlimit tight = saved_;
        tight.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &tight);
    }
    ~DiskFullAfter() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, SIG_DFL);
    }
    rlimit saved_{};
};

}  // namespace

TEST(Screenshot, AFailureSaysWhyAndLeavesNothingBehind) {
    power_on(nullptr);
    const struct {
        const char* what;
        mode_t mode;  // of the folder; 0: a file stands in its place
        rlim_t room;  // the bytes a file may take; 0: as many as it likes
        int error;    // errno of the reason to be given
    } cases[] = {
        {"a file for a folder", 0, 0, ENOTDIR},
        {"a read-only folder", 0555, 0, EACCES},
        {"a full disk", 0755, 100, EFBIG},
    };
    for (const auto& c : cases) {
        const std::string dir = test_dir("screenshot_fails");
        if (c.mode == 0) {
            std::filesystem::remove(dir);
            write_text(dir, "not ours");
        } else {
            ::chmod(dir.c_str(), c.mode);
        }
        if (!(c.mode & 0200) && ::access(dir.c_str(), W_OK) == 0) continue;  // root writes anyway
        std::string name;
        ScreenshotError error;
        {
            std::optional<DiskFullAfter> full;
            if (c.room) full.emplace(c.room);
            error = take_screenshot(dir, Aspect::four_by_three, name);
        }
        EXPECT_NE(error.message.find(std::strerror(c.error)), std::string::npos)
            << c.what << ": " << error.message;
        EXPECT_EQ(error.message.find("no free"), std::string::npos)
            << c.what << ": " << error.message;
        EXPECT_EQ(error.reason, std::strerror(c.error)) << c.what << ": the window's title says";
        if (c.mode) {
            EXPECT_EQ(files_in(dir).size(), 0u) << c.what;
            ::chmod(dir.c_str(), 0755);
        } else {
            EXPECT_EQ(read_text(dir), "not ours") << c.what;
        }
    }
}
