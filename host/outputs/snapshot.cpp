// Machine-state snapshots: an indexed PNG of the visible page, or the raw window and DAC.
#include <png.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "files/files.h"
#include "host/frames/frames.h"
#include "host/outputs/outputs.h"

namespace {

bool ends_with_png(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".png";
}

// libpng's own handler prints its error; the caller says what failed, once.
void quiet_png_error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void quiet_png_warning(png_structp, png_const_charp) {}

bool write_png(std::FILE* file) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_png_error, quiet_png_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, 320, 200, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The DAC as it stands, in text mode too: a snapshot is the machine's state.
    uint8_t colours[256][3];
    dac_colours(colours);
    png_color palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = {colours[i][0], colours[i][1], colours[i][2]};
    png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    const uint8_t* const page = pc.video;
    for (int y = 0; y < 200; ++y)
        png_write_row(png, page + y * 320);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// A write that fails is said by OutputFile::finish.
void write_raw(std::FILE* file) {
    std::fwrite(pc.video, 1, sizeof pc.video, file);
    std::fwrite(pc.dac, 1, sizeof pc.dac, file);
}

}  // namespace

std::string write_snapshot(const std::string& path) {
    OutputFile out;
    if (!out.open(path)) return cannot_write("snapshot", path, errno);
    if (!ends_with_png(path))
        write_raw(out.file());
    else if (!write_png(out.file()))
        return "cannot write snapshot " + path + ": the PNG encoder failed";
    if (!out.finish()) return cannot_write("snapshot", path, errno);
    return {};
}
