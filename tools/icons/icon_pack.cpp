// manafall-icon-pack OUT.ico IN.png...: the icon's sizes in one Windows icon file, each entry the
// PNG file as it is (Windows Vista and later read PNG entries at every size), so the pixels stay
// the sharp ones icon_scale made. Each IN must be a square 8-bit RGBA PNG of 1 to 256 px.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Entry {
    std::string path;
    std::vector<unsigned char> png;
    uint32_t size = 0;
};

uint32_t big_endian_32(const std::vector<unsigned char>& bytes, std::size_t at) {
    return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 |
           uint32_t{bytes[at + 2]} << 8 | uint32_t{bytes[at + 3]};
}

void put_16(std::string& out, uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8 & 0xFF);
}

void put_32(std::string& out, uint32_t value) {
    put_16(out, value & 0xFFFF);
    put_16(out, value >> 16);
}

// The PNG's size from its header chunk, or the reason it cannot be an entry.
std::string read_entry(Entry& entry) {
    std::ifstream in(entry.path, std::ios::binary);
    if (!in) return "cannot be read";
    entry.png.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    static const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Signature, IHDR's length and name, width, height, bit depth, colour type.
    if (entry.png.size() < 26 ||
        !std::equal(std::begin(signature), std::end(signature), entry.png.begin()) ||
        std::string(entry.png.begin() + 12, entry.png.begin() + 16) != "IHDR")
        return "is no PNG file";
    const uint32_t width = big_endian_32(entry.png, 16);
    const uint32_t height = big_endian_32(entry.png, 20);
    if (width != height || width < 1 || width > 256)
        return "is " + std::to_string(width) + "x" + std::to_string(height) +
               ", not square of 1 to 256 px";
    if (entry.png[24] != 8 || entry.png[25] != 6) return "is not 8-bit RGBA";
    entry.size = width;
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: manafall-icon-pack OUT.ico IN.png...\n");
        return 2;
    }
    std::vector<Entry> entries;
    for (int i = 2; i < argc; ++i) {
        Entry entry;
        entry.path = argv[i];
        const std::string fault = read_entry(entry);
        if (!fault.empty()) {
            std::fprintf(stderr, "manafall-icon-pack: %s %s\n", argv[i], fault.c_str());
            return 1;
        }
        entries.push_back(std::move(entry));
    }
    // ICONDIR, one ICONDIRENTRY for each image, then the images.
    std::string out;
    put_16(out, 0);
    put_16(out, 1);
    put_16(out, static_cast<uint32_t>(entries.size()));
    uint32_t offset = static_cast<uint32_t>(6 + 16 * entries.size());
    for (const Entry& entry : entries) {
        // A width and height of 256 are written as 0.
        out += static_cast<char>(entry.size & 0xFF);
        out += static_cast<char>(entry.size & 0xFF);
        out += '\0';  // no palette
        out += '\0';
        put_16(out, 1);   // colour planes
        put_16(out, 32);  // bits per pixel
        put_32(out, static_cast<uint32_t>(entry.png.size()));
        put_32(out, offset);
        offset += static_cast<uint32_t>(entry.png.size());
    }
    for (const Entry& entry : entries)
        out.append(entry.png.begin(), entry.png.end());
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    file.close();
    if (!file) {
        std::fprintf(stderr, "manafall-icon-pack: %s cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
