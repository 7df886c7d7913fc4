// The page as an indexed PNG, for snapshots and for F12's screenshots.
#include <png.h>

#include <vector>

#include "host/outputs/outputs.h"

namespace {

// libpng's own handler prints its error; the caller says what failed, once.
void quiet_png_error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void quiet_png_warning(png_structp, png_const_charp) {}

}  // namespace

bool write_indexed_png(std::FILE* file, const uint8_t* page, const uint8_t colours[256][3], int kx,
                       int ky, const char* comment) {
    const auto w = static_cast<png_uint_32>(320 * kx), h = static_cast<png_uint_32>(200 * ky);
    // Made before setjmp: a longjmp out of libpng must not skip a destructor.
    std::vector<png_byte> row(w);
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_png_error, quiet_png_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = {colours[i][0], colours[i][1], colours[i][2]};
    png_set_PLTE(png, info, palette, 256);
    png_text text{};
    if (comment) {
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = const_cast<png_charp>("Comment");
        text.text = const_cast<png_charp>(comment);
        png_set_text(png, info, &text, 1);
    }
    png_write_info(png, info);
    for (int y = 0; y < 200; ++y) {
        for (std::size_t x = 0; x < w; ++x)
            row[x] = page[y * 320 + static_cast<int>(x) / kx];
        for (int r = 0; r < ky; ++r)
            png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
