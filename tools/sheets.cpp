// Tile files as sheets: 200x200 indexed PNGs, record k in cell (k mod 10, k div 10). Pixel
// values are palette indices and pass through unchanged in both directions.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "display/display.h"
#include "tools/data.h"

namespace data {

namespace {

// libpng reports errors by a long jump back to the setjmp of the call that began the work;
// the frames it jumps over are libpng's own and these handlers, which own nothing.
void on_error(png_structp png, png_const_charp message) {
    auto* text = static_cast<char*>(png_get_error_ptr(png));
    std::strncpy(text, message, 199);
    text[199] = '\0';
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// ---- writing

struct Encoding {
    char error[200] = "";
    std::vector<uint8_t> bytes;
    std::vector<png_color> colours;
    std::vector<uint8_t> pixels;  // the 200x200 sheet, row by row
};

void append(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

void no_flush(png_structp) {}

bool write_png(Encoding* e) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, e->error, on_error, on_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &e->bytes, append, no_flush);
    png_set_IHDR(png, info, sheet_side, sheet_side, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, e->colours.data(), static_cast<int>(e->colours.size()));
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (std::size_t y = 0; y < sheet_side; ++y)
        png_write_row(png, e->pixels.data() + y * sheet_side);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// ---- reading

constexpr std::size_t sheet_pixels = std::size_t{sheet_side} * sheet_side;
constexpr png_alloc_size_t chunk_limit = 1 << 20;  // a sheet's own chunks are a few KiB

struct Decoding {
    char error[200] = "";
    const std::vector<uint8_t>* file = nullptr;
    std::size_t at = 0;
    png_uint_32 width = 0, height = 0;
    int colour_type = 0;
    bool transparency = false;  // a tRNS chunk
    std::vector<png_color> colours;
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
};

void take(png_structp png, png_bytep data, png_size_t size) {
    auto* d = static_cast<Decoding*>(png_get_io_ptr(png));
    if (d->file->size() - d->at < size) png_error(png, "the file ends too soon");
    std::memcpy(data, d->file->data() + d->at, size);
    d->at += size;
}

// Reads the header, and the pixels if the picture is a 200x200 indexed one.
bool read_png(Decoding* d) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, d->error, on_error, on_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, d, take);
    // A sheet is its header, palette, transparency and pixels; every other chunk (text,
    // colour profiles, ...) is passed over unread. A chunk whose header claims more than a
    // sheet could need is refused before anything is allocated for it, and pixels are read
    // only into the sheet's own 200x200 buffer.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_malloc_max(png, chunk_limit);
    // What libpng calls benign (a chunk too large, a damaged chunk) refuses a sheet too: its
    // pixels become the game's, so nothing in it is guessed at.
    png_set_benign_errors(png, 0);
    png_read_info(png, info);
    d->transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    int bit_depth = 0;
    png_get_IHDR(png, info, &d->width, &d->height, &bit_depth, &d->colour_type, nullptr, nullptr,
                 nullptr);
    if (d->colour_type == PNG_COLOR_TYPE_PALETTE && d->width == sheet_side &&
        d->height == sheet_side) {
        png_colorp colours = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &colours, &count) == PNG_INFO_PLTE)
            d->colours.assign(colours, colours + count);
        if (bit_depth < 8) png_set_packing(png);  // one index per byte
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        d->pixels.resize(sheet_pixels);
        d->rows.resize(sheet_side);
        for (std::size_t y = 0; y < sheet_side; ++y)
            d->rows[y] = d->pixels.data() + y * sheet_side;
        png_read_image(png, d->rows.data());
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

const char* colour_type_name(int type) {
    switch (type) {
        case PNG_COLOR_TYPE_GRAY:
            return "greyscale";
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return "greyscale with alpha";
        case PNG_COLOR_TYPE_RGB:
            return "RGB";
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return "RGBA";
        default:
            return "unknown";
    }
}

// Sheet pixel of byte i of record k.
std::size_t sheet_offset(int k, int i) {
    const int x = (k % sheet_columns) * cell_side + i % cell_side;
    const int y = (k / sheet_columns) * cell_side + i / cell_side;
    return to_index(y * sheet_side + x);
}

}  // namespace

std::vector<uint8_t> encode_sheet(const std::vector<uint8_t>& records, const Palette& palette) {
    Encoding e;
    e.pixels.resize(sheet_pixels);
    for (int k = 0; k < record_count; ++k)
        for (int i = 0; i < record_bytes; ++i)
            e.pixels[sheet_offset(k, i)] = records.at(record_offset(k, i));
    for (const Levels& levels : palette)
        e.colours.push_back(
            {shown_level(levels[0]), shown_level(levels[1]), shown_level(levels[2])});
    if (!write_png(&e)) throw Fault(std::string("cannot make a PNG: ") + e.error);
    return e.bytes;
}

Sheet decode_sheet(const std::vector<uint8_t>& png, const std::string& name) {
    if (png.size() < 8 || png_sig_cmp(png.data(), 0, 8) != 0)
        throw Fault(name + ": not a PNG file");
    Decoding d;
    d.file = &png;
    if (!read_png(&d)) throw Fault(name + ": not a readable PNG (" + d.error + ")");
    const bool alpha = (d.colour_type & PNG_COLOR_MASK_ALPHA) != 0;
    if (d.colour_type != PNG_COLOR_TYPE_PALETTE)
        throw Fault(name + ": not an indexed-colour PNG (" + colour_type_name(d.colour_type) +
                    "); save it with its 256-colour palette, pixel values are palette indices" +
                    (alpha ? ", and paint with colour 0, no alpha channel" : ""));
    // An eraser in a paint program adds transparency, and the program may move the palette's
    // entries to give it one; the game has none, colour 0 is its transparent colour.
    if (d.transparency)
        throw Fault(name +
                    ": the sheet has transparency (a tRNS chunk), which the game does not; paint "
                    "with colour 0, no alpha channel (in GIMP: Layer > Transparency > Remove "
                    "Alpha Channel), and keep the game's palette");
    if (d.width != sheet_side || d.height != sheet_side)
        throw Fault(name + ": the sheet is " + std::to_string(d.width) + "x" +
                    std::to_string(d.height) + " pixels, not 200x200 (ten 20x20 cells a row)");
    Sheet sheet;
    sheet.records.resize(tile_file_bytes);
    for (int k = 0; k < record_count; ++k)
        for (int i = 0; i < record_bytes; ++i)
            sheet.records[record_offset(k, i)] = d.pixels[sheet_offset(k, i)];
    for (const png_color& c : d.colours)
        sheet.palette.push_back({c.red, c.green, c.blue});
    // A pixel beyond a short palette has no colour the painter could have seen.
    for (std::size_t i = 0; i < d.pixels.size(); ++i)
        if (d.pixels[i] >= d.colours.size())
            throw Fault(name + ": sheet pixel (" + std::to_string(i % sheet_side) + ", " +
                        std::to_string(i / sheet_side) + ") is colour " +
                        std::to_string(d.pixels[i]) + ", beyond the " +
                        std::to_string(d.colours.size()) +
                        " colours of the sheet's palette; keep the palette unpack writes");
    return sheet;
}

}  // namespace data
