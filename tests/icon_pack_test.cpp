// The Windows icon file that manafall-icon-pack makes of the icon's sizes: every PNG whole at
// the place its entry names, with its size (256 written as 0); an input that cannot be an entry
// is refused with its reason, and no icon file is made.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;

// A path as a word of run_command's line: quoted for sh; bare for cmd, which run_command hands
// the line as one quoted word already, inside which cmd would not strip quotes again.
std::string word(const std::string& path) {
#ifdef _WIN32
    return native_path(path);
#else
    return "\"" + path + "\"";
#endif
}

// The output path goes first and the inputs follow in the order given, which is the order the
// entries are checked in below.
RunResult pack(const std::string& out, const std::vector<std::string>& inputs) {
    std::string command = word(MANAFALL_ICON_PACK) + " " + word(out);
    for (const std::string& input : inputs)
        command += " " + word(input);
    return run_command(command);
}

// Reads from the highest byte down, each shift making room for the next lower one: the bytes 16, 1
// give 1, then 1 << 8 | 16 = 272. The range is not checked, so at + count must lie within b, and
// count must not exceed 4.
uint32_t little_endian(const bytes& b, std::size_t at, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | b[at + static_cast<std::size_t>(i)];
    return value;
}

// The start of a PNG file up to its header chunk's fields, which is all the tool reads.
bytes png_header(uint32_t width, uint32_t height, uint8_t depth, uint8_t colour_type) {
    // Eight signature bytes, the chunk's length 13 and its type make 16 bytes, so the width starts
    // at byte 16.
    bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // PNG numbers have their highest byte first, unlike those of the icon file: 512 becomes 0, 0,
    // 2, 0.
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back(static_cast<uint8_t>(v >> shift));
    // The depth lands at byte 24 and the colour type at byte 25. The last four zeros take the
    // place of the chunk's checksum, which is not computed here.
    b.insert(b.end(), {depth, colour_type, 0, 0, 0, 0, 0, 0, 0});
    return b;
}

TEST(IconPack, EntriesHoldEachSizeAsItIs) {
    const std::string dir = test_dir("icon_pack_sizes");
    const std::vector<uint32_t> sizes = {16, 32, 48, 64, 128, 256};
    std::vector<std::string> inputs;
    for (uint32_t size : sizes) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        // The 64 px image is the asset itself; the others come from a folder named after their
        // size, such as 16x16.
        inputs.push_back(size == 64 ? MANAFALL_ASSETS "/icon.png"
                                    : MANAFALL_ICONS_DIR "/" + name + "/manafall.png");
    }
    const std::string out = dir + "/manafall.ico";
    const RunResult run = pack(out, inputs);
    ASSERT_EQ(run.status, 0) << run.output;
    const bytes ico = read_file(out);
    // The checks below index the header and the entries directly, so the test must end here if
    // those 6 + 16 * 6 = 102 bytes are not there.
    ASSERT_GE(ico.size(), 6 + 16 * sizes.size());
    EXPECT_EQ(little_endian(ico, 0, 2), 0u);
    EXPECT_EQ(little_endian(ico, 2, 2), 1u) << "type 1 is an icon";
    ASSERT_EQ(little_endian(ico, 4, 2), sizes.size());
    std::size_t end = 6 + 16 * sizes.size();
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(inputs[i]);
        const std::size_t entry = 6 + 16 * i;
        // The field is one byte wide: 256 % 256 gives the 0 that stands for 256, and the smaller
        // sizes stay as they are.
        EXPECT_EQ(ico[entry], sizes[i] % 256) << "width";
        EXPECT_EQ(ico[entry + 1], sizes[i] % 256) << "height";
        EXPECT_EQ(ico[entry + 2], 0) << "no palette";
        EXPECT_EQ(little_endian(ico, entry + 4, 2), 1u) << "planes";
        EXPECT_EQ(little_endian(ico, entry + 6, 2), 32u) << "bits per pixel";
        const uint32_t length = little_endian(ico, entry + 8, 4);
        const uint32_t offset = little_endian(ico, entry + 12, 4);
        EXPECT_EQ(offset, end) << "each image follows the one before";
        // Must hold before the iterators below are formed, since a range past the end of ico would
        // be undefined behaviour.
        ASSERT_LE(std::size_t{offset} + length, ico.size());
        EXPECT_EQ(bytes(ico.begin() + offset, ico.begin() + offset + length), read_file(inputs[i]))
            << "the entry is the PNG file as it is";
        end = std::size_t{offset} + length;
    }
    EXPECT_EQ(end, ico.size()) << "nothing after the last image";
}

TEST(IconPack, RefusesWhatCannotBeAnEntry) {
    struct Case {
        const char* what;
        bytes file;
        const char* fault;
    };
    const bytes text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', ' ', 'n', 'o',
                        't', ' ', 'a', ' ', 'P', 'N', 'G', ' ', 'f', 'i', 'l', 'e', ' ', '!'};
    const bytes whole = png_header(16, 16, 8, 6);
    // 25 bytes end just after the depth, so the colour type is missing though the signature and
    // the size are whole.
    const bytes header_cut_short(whole.begin(), whole.begin() + 25);
    const std::vector<Case> cases = {
        {"not square", png_header(16, 32, 8, 6), "is 16x32, not square of 1 to 256 px"},
        {"past Windows' largest", png_header(512, 512, 8, 6),
         "is 512x512, not square of 1 to 256 px"},
        {"no pixels", png_header(0, 0, 8, 6), "is 0x0, not square of 1 to 256 px"},
        {"a palette", png_header(16, 16, 8, 3), "is not 8-bit RGBA"},
        {"16-bit RGBA", png_header(16, 16, 16, 6), "is not 8-bit RGBA"},
        {"no alpha", png_header(16, 16, 8, 2), "is not 8-bit RGBA"},
        {"no PNG", text, "is no PNG file"},
        {"cut short in its header", header_cut_short, "is no PNG file"},
    };
    const std::string dir = test_dir("icon_pack_refused");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string in = dir + "/in.png";
        const std::string out = dir + "/out.ico";
        // The cases share one output path, so a file left by an earlier case would otherwise fail
        // the check at the end of this one.
        fs::remove(out);
        write_file(in, c.file);
        // A good icon comes first, so the refusal must hold for the whole run even when another
        // input could be an entry.
        const RunResult run = pack(out, {MANAFALL_ASSETS "/icon.png", in});
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(native_path(in) + " " + c.fault), std::string::npos)
            << run.output;
        EXPECT_FALSE(fs::exists(out)) << "no icon file from a refused input";
    }
    const RunResult missing = pack(dir + "/out.ico", {dir + "/missing.png"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("missing.png cannot be read"), std::string::npos)
        << missing.output;
}

}  // namespace
