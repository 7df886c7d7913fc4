// F12's screenshots: the page as the player sees it, each pixel a whole block in the game's
// own palette; the next free name, never another file overwritten, the system's reason when
// none can be made, and no empty file left behind when the picture cannot be written.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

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

// A page and a palette in which every pixel and every colour differs from its neighbours.
void draw_pattern() {
    power_on(nullptr);
    set_video_mode(mode_graphics);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            pc.video[y * 320 + x] = static_cast<uint8_t>(x * 7 + y * 13);
    for (int i = 0; i < 256; ++i)
        set_dac_entry(static_cast<int16_t>(i), static_cast<int16_t>(i & 63),
                      static_cast<int16_t>((i * 5) & 63), static_cast<int16_t>(i >> 2));
}

}  // namespace

TEST(Screenshot, EachPagePixelIsOneBlockInTheGamesPalette) {
    const struct {
        Aspect aspect;
        unsigned width, height;  // of the picture
    } cases[] = {{Aspect::four_by_three, 1600, 1200}, {Aspect::square, 1600, 1000}};
    for (const auto& c : cases) {
        const std::string dir = test_dir("screenshot_picture");
        draw_pattern();
        std::string name;
        ASSERT_EQ(take_screenshot(dir, c.aspect, name).message, "");
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir + "/" + name).c_str()));
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        EXPECT_TRUE(image.format & PNG_FORMAT_FLAG_COLORMAP);
        EXPECT_EQ(image.colormap_entries, 256u);
        image.format = PNG_FORMAT_RGB_COLORMAP;
        std::vector<uint8_t> pixels(c.width * c.height), colours(256 * 3);
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, colours.data()));
        const unsigned kx = c.width / 320, ky = c.height / 200;
        for (unsigned y = 0; y < c.height; ++y)
            for (unsigned x = 0; x < c.width; ++x)
                ASSERT_EQ(pixels[y * c.width + x], pc.video[y / ky * 320 + x / kx])
                    << "at " << x << "," << y << " of " << c.width << "x" << c.height;
        for (int i = 0; i < 256 * 3; ++i) {
            const uint8_t v = pc.dac[i / 3][i % 3];
            ASSERT_EQ(colours[static_cast<std::size_t>(i)], (v << 2) | (v >> 4)) << "level " << i;
        }
    }
}

TEST(Screenshot, TakesTheNextFreeNameAndNeverAnotherFile) {
    const std::string dir = test_dir("screenshot_names");
    power_on(nullptr);
    write_text(dir + "/manafall-0001.png", "not ours");
    std::string name;
    ASSERT_EQ(take_screenshot(dir, Aspect::four_by_three, name).message, "");
    EXPECT_EQ(name, "manafall-0002.png");
    EXPECT_EQ(read_text(dir + "/manafall-0001.png"), "not ours");
    EXPECT_TRUE(read_text(dir + "/manafall-0002.png").starts_with("\x89PNG"));
    ASSERT_EQ(take_screenshot(dir, Aspect::four_by_three, name).message, "");
    EXPECT_EQ(name, "manafall-0003.png");
}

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
