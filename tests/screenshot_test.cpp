// F12's screenshots: the page as the player sees it, each pixel a whole block in the game's
// own palette; the next free name, never another file overwritten (posix/ has the failures that
// Linux makes: modes, a file size limit).
#include <gtest/gtest.h>
#include <png.h>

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
