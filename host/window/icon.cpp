// The game's icon: assets/icon.png, which the build embeds in the binary (icon_data.cpp in
// the build folder), so the window shows it wherever the game is run from.
#include <png.h>

#include <cstddef>
#include <cstring>
#include <utility>

#include "host/window/window.h"

// Written by the build from assets/icon.png.
extern const unsigned char manafall_icon_png[];
extern const std::size_t manafall_icon_png_size;

bool game_icon(std::vector<uint8_t>& rgba, int& width, int& height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, manafall_icon_png, manafall_icon_png_size))
        return false;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    rgba = std::move(pixels);
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}
