// Machine-state snapshots: an indexed PNG of the visible page, or the raw window and DAC.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "host/host.h"

namespace {

// The path's ending chooses between two encoders, and the file is flushed before success is
// reported. Both encoders read the global pc as it stands at the call, and the file is closed on
// every return.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool ends_with_png(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".png";
}

bool write_png(std::FILE* file) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // A libpng error in the calls below jumps back here with a nonzero value, so encoding ends in
    // this cleanup and false.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, 320, 200, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = {shown_level(pc.dac[i][0]), shown_level(pc.dac[i][1]),
                      shown_level(pc.dac[i][2])};
    png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    // Rows lie 320 bytes apart, one palette index a pixel: row 199 starts at byte 63680.
    for (int y = 0; y < 200; ++y)
        png_write_row(png, pc.video + y * 320);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The video bytes come first and the DAC right after them, with no header; a short write of either
// gives false.
bool write_raw(std::FILE* file) {
    return std::fwrite(pc.video, 1, sizeof pc.video, file) == sizeof pc.video &&
           std::fwrite(pc.dac, 1, sizeof pc.dac, file) == sizeof pc.dac;
}

}  // namespace

std::string write_snapshot(const std::string& path) {
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) return "cannot write snapshot " + path + ": " + std::strerror(errno);
    const bool ok = ends_with_png(path) ? write_png(file.get()) : write_raw(file.get());
    // Bytes still buffered may fail to be written only at the flush, so it comes before the result
    // is given.
    if (!ok || std::fflush(file.get()) != 0) return "cannot write snapshot " + path;
    return {};
}
