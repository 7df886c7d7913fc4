// F12's picture: the visible page scaled by whole factors to the size a player sees it at
// (5x6 for 4:3, 5x5 for square pixels), so that no colour is blended and the PNG stays indexed
// in the game's own palette.
#include <png.h>

#include <cerrno>
#include <vector>

#include "files/files.h"
#include "host/frames/frames.h"
#include "host/outputs/outputs.h"
#include "host/window/window.h"

namespace {

void quiet_png_error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void quiet_png_warning(png_structp, png_const_charp) {}

bool write_png(std::FILE* file, const DisplayPicture& picture, int kx, int ky) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_png_error, quiet_png_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    const auto w = static_cast<png_uint_32>(320 * kx), h = static_cast<png_uint_32>(200 * ky);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = {picture.colours[i][0], picture.colours[i][1], picture.colours[i][2]};
    png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    std::vector<png_byte> row(w);
    for (int y = 0; y < 200; ++y) {
        for (std::size_t x = 0; x < w; ++x)
            row[x] = picture.page[y * 320 + static_cast<int>(x) / kx];
        for (int r = 0; r < ky; ++r)
            png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

void screenshot_factors(Aspect aspect, int& kx, int& ky) {
    kx = 5;
    ky = aspect == Aspect::square ? 5 : 6;
}

std::string write_screenshot(const std::string& path, Aspect aspect) {
    DisplayPicture picture{};
    picture.take();
    int kx = 0, ky = 0;
    screenshot_factors(aspect, kx, ky);
    OutputFile out;
    if (!out.open(path)) return cannot_write("screenshot", path, errno);
    if (!write_png(out.file(), picture, kx, ky))
        return "cannot write screenshot " + path + ": the PNG encoder failed";
    if (!out.finish()) return cannot_write("screenshot", path, errno);
    return {};
}
