// F12's screenshots: the next free name, never another file overwritten, the system's reason
// when none can be made, and no empty file left behind when the picture cannot be written.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>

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

TEST(Screenshot, TakesTheNextFreeNameAndNeverAnotherFile) {
    const std::string dir = test_dir("screenshot_names");
    power_on(nullptr);
    write_text(dir + "/manafall-0001.png", "not ours");
    std::string name;
    ASSERT_EQ(take_screenshot(dir, name), "");
    EXPECT_EQ(name, "manafall-0002.png");
    EXPECT_EQ(read_text(dir + "/manafall-0001.png"), "not ours");
    EXPECT_TRUE(read_text(dir + "/manafall-0002.png").starts_with("\x89PNG"));
    ASSERT_EQ(take_screenshot(dir, name), "");
    EXPECT_EQ(name, "manafall-0003.png");
}

TEST(Screenshot, AFailureSaysWhyAndLeavesNothingBehind) {
    power_on(nullptr);
    const struct {
        const char* what;
        mode_t mode;  // of the folder; 0: there is none
        rlim_t room;  // the bytes a file may take; 0: as many as it likes
        int error;    // errno of the reason to be given
    } cases[] = {
        {"no folder", 0, 0, ENOENT},
        {"a read-only folder", 0555, 0, EACCES},
        {"a full disk", 0755, 100, EFBIG},
    };
    for (const auto& c : cases) {
        const std::string dir = test_dir("screenshot_fails");
        if (c.mode == 0)
            std::filesystem::remove(dir);
        else
            ::chmod(dir.c_str(), c.mode);
        if (!(c.mode & 0200) && ::access(dir.c_str(), W_OK) == 0) continue;  // root writes anyway
        std::string name, error;
        {
            std::optional<DiskFullAfter> full;
            if (c.room) full.emplace(c.room);
            error = take_screenshot(dir, name);
        }
        EXPECT_NE(error.find(std::strerror(c.error)), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(error.find("no free"), std::string::npos) << c.what << ": " << error;
        if (c.mode) {
            EXPECT_EQ(files_in(dir).size(), 0u) << c.what;
        }
        ::chmod(dir.c_str(), 0755);
    }
}
