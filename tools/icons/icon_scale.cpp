// manafall-icon-scale IN OUT SIZE: the pixel-art icon IN at SIZE px by whole factors only, so
// every pixel stays a sharp square: down keeps every k-th pixel, up repeats each k times.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Loads the whole icon as RGBA, picks one source pixel for each output pixel without blending, and
// writes the square result as a PNG. Wrong usage returns 2; a failed read, a refused size or a
// failed write returns 1. OUT is not opened until the size has been accepted.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: manafall-icon-scale IN.png OUT.png SIZE\n");
        return 2;
    }
    png_image in{};
    in.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&in, argv[1])) {
        std::fprintf(stderr, "manafall-icon-scale: %s: %s\n", argv[1], in.message);
        return 1;
    }
    // Must come between the two read calls: the first fills in the file's own format, the second
    // converts to this one, and PNG_IMAGE_SIZE counts four bytes a pixel from it.
    in.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> from(PNG_IMAGE_SIZE(in));
    if (!png_image_finish_read(&in, nullptr, from.data(), 0, nullptr)) {
        std::fprintf(stderr, "manafall-icon-scale: %s: %s\n", argv[1], in.message);
        return 1;
    }
    // Text that is no number gives 0, which neither direction below accepts.
    const unsigned size = static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10));
    const unsigned old_size = in.width;
    // From 64, 16 goes down and 128 up, 64 is a plain copy, and 48 is refused.
    const bool down = size > 0 && size <= old_size && old_size % size == 0;
    const bool up = size > old_size && size % old_size == 0;
    if (in.height != old_size || !(down || up)) {
        std::fprintf(stderr, "manafall-icon-scale: %ux%u to %u px is no whole factor\n", in.width,
                     in.height, size);
        return 1;
    }
    std::vector<png_byte> to(std::size_t{size} * size * 4);
    for (unsigned y = 0; y < size; ++y)
        for (unsigned x = 0; x < size; ++x) {
            // From 64 to 16, x = 3 reads column 12; from 16 to 64, x = 7 reads column 1.
            const unsigned fx = down ? x * (old_size / size) : x / (size / old_size);
            const unsigned fy = down ? y * (old_size / size) : y / (size / old_size);
            for (unsigned c = 0; c < 4; ++c)
                to[(std::size_t{y} * size + x) * 4 + c] =
                    from[(std::size_t{fy} * old_size + fx) * 4 + c];
        }
    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = size;
    out.height = size;
    out.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&out, argv[2], 0, to.data(), 0, nullptr)) {
        std::fprintf(stderr, "manafall-icon-scale: %s: %s\n", argv[2], out.message);
        return 1;
    }
    return 0;
}
