// The record files, the tile bank and the three ways of drawing a 20x20 image.
#include "tiles/tiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "display/display.h"
#include "tests/support/files.h"
#include "tests/support/machine.h"

namespace {

// File contents in which every record differs from every other.
std::vector<uint8_t> file_bytes(std::size_t size) {
    std::vector<uint8_t> bytes(size);
    // 13 * 256 is a multiple of 256, so without o / 256 the bytes would repeat every 256; with it,
    // byte 256 is 1 where byte 0 is 0.
    for (std::size_t o = 0; o < size; ++o)
        bytes[o] = static_cast<uint8_t>(o * 13 + o / 256);
    return bytes;
}

std::vector<uint8_t> slice(const std::vector<uint8_t>& bytes, std::size_t from, std::size_t n) {
    return {bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + n)};
}

std::vector<uint8_t> bank_entry(int i) {
    return {tile_bank + i * tile_bytes, tile_bank + (i + 1) * tile_bytes};
}

// Fills destinations before a load. Neighbouring bytes from file_bytes differ, so a loaded record
// cannot pass for one left alone.
constexpr uint8_t untouched = 0xEE;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Loading

TEST(TileFiles, RecordLoadsNeedTheWholeRecordInTheFile) {
    const std::string dir = test_dir("tile_records");
    // A record loads when the file reaches (record + 1) * size bytes, with 400 for a tile and 4096
    // for a map record. Tile record 10 needs 4400 bytes, so 4399 fails. 90000 bytes are exactly
    // 225 tiles, 0 to 224, but only 21 whole map records, 0 to 20, as record 21 would end at
    // 90112. Record 255 is the highest that the uint8_t argument holds.
    const struct {
        std::size_t file_size;
        bool map;
        int record;
        bool loads;
    } cases[] = {
        {400, false, 0, true},     {399, false, 0, false},     {0, false, 0, false},
        {4400, false, 10, true},   {4399, false, 10, false},   {90000, false, 200, true},
        {90000, false, 224, true}, {90000, false, 225, false}, {102400, false, 255, true},
        {4096, true, 0, true},     {4095, true, 0, false},     {90000, true, 20, true},
        {90000, true, 21, false},  {1048576, true, 255, true},
    };
    for (const auto& c : cases) {
        const std::size_t size = c.map ? map_record_bytes : tile_bytes;
        const std::string path = dir + "/records" + std::to_string(c.file_size) + ".dat";
        const auto bytes = file_bytes(c.file_size);
        write_file(path, bytes);
        std::vector<uint8_t> destination(size + 64, untouched);  // 64 bytes to spare
        if (c.map)
            load_map_record(destination.data(), path.c_str(), static_cast<uint8_t>(c.record));
        else
            load_tile_record(destination.data(), path.c_str(), static_cast<uint8_t>(c.record));
        // The slice is taken only when the record loads, since otherwise it would reach past the
        // end of bytes.
        const auto expected =
            c.loads ? slice(bytes, c.record * size, size) : std::vector<uint8_t>(size, untouched);
        EXPECT_EQ(slice(destination, 0, size), expected)
            << (c.map ? "map" : "tile") << " record " << c.record << " of " << c.file_size;
        // The spare bytes show up a load that writes past its record.
        EXPECT_EQ(slice(destination, size, 64), std::vector<uint8_t>(64, untouched));
    }
}

TEST(TileFiles, MissingFileChangesNothingUntilItAppears) {
    const std::string dir = test_dir("tile_missing");
    const std::string path = dir + "/menu.dat";
    std::fill(std::begin(tile_bank), std::end(tile_bank), 0x55);
    std::vector<uint8_t> map(map_record_bytes, 0x77), tile(tile_bytes, 0x66);
    // The same path is loaded again once the file is there, so a failed load must neither touch
    // the destinations nor keep a later one from working.
    load_tile_bank(0, path.c_str());
    load_tile_record(tile.data(), path.c_str(), 0);
    load_map_record(map.data(), path.c_str(), 0);
    EXPECT_TRUE(std::all_of(std::begin(tile_bank), std::end(tile_bank),
                            [](uint8_t b) { return b == 0x55; }));
    EXPECT_EQ(tile, std::vector<uint8_t>(tile_bytes, 0x66));
    EXPECT_EQ(map, std::vector<uint8_t>(map_record_bytes, 0x77));

    const auto bytes = file_bytes(tile_count * tile_bytes);
    write_file(path, bytes);
    load_tile_bank(0, path.c_str());
    load_map_record(map.data(), path.c_str(), 0);
    EXPECT_TRUE(std::equal(std::begin(tile_bank), std::end(tile_bank), bytes.begin()));
    EXPECT_EQ(map, slice(bytes, 0, map_record_bytes));
}

TEST(TileFiles, NameOfAFolderLoadsNothing) {
    // A folder opens for reading on some systems but gives no bytes.
    const std::string dir = test_dir("tile_folder");
    std::filesystem::create_directory(dir + "/maps.dat");
    std::vector<uint8_t> map(map_record_bytes, untouched);
    load_map_record(map.data(), (dir + "/maps.dat").c_str(), 0);
    EXPECT_EQ(map, std::vector<uint8_t>(map_record_bytes, untouched));
}

TEST(TileFiles, BankRecordNumbersWrapAt256) {
    const std::string dir = test_dir("tile_bank");
    const std::string full = dir + "/full.dat", short_file = dir + "/short.dat";
    const auto bytes = file_bytes(256 * tile_bytes);
    write_file(full, bytes);
    write_file(short_file, slice(bytes, 0, 150 * tile_bytes));

    // From 200, entries 0 to 55 take records 200 to 255 and entries 56 to 99 take records 0 to 43;
    // from 255, only entry 0 comes before the wrap. The short file ends after record 149, so from
    // 100 it fills entries 0 to 49.
    const struct {
        const std::string& path;
        uint8_t first;
        int loaded;  // entries 0 .. loaded - 1 come from the file, the rest stay
    } cases[] = {{full, 200, 100}, {full, 0, 100}, {full, 255, 100}, {short_file, 100, 50}};
    for (const auto& c : cases) {
        std::fill(std::begin(tile_bank), std::end(tile_bank), untouched);
        load_tile_bank(c.first, c.path.c_str());
        for (int i = 0; i < tile_count; ++i) {
            const auto expected = i < c.loaded
                                      ? slice(bytes, ((c.first + i) % 256) * tile_bytes, tile_bytes)
                                      : std::vector<uint8_t>(tile_bytes, untouched);
            ASSERT_EQ(bank_entry(i), expected) << "first " << int{c.first} << " entry " << i;
        }
    }
}

TEST(TileFiles, PlayerImageIsRecordTenOfMenuDat) {
    const std::string dir = test_dir("tile_player");
    const auto bytes = file_bytes(tile_count * tile_bytes);
    write_file(dir + "/menu.dat", bytes);
    load_tile_record(player_image, (dir + "/menu.dat").c_str(), 10);
    EXPECT_TRUE(std::equal(std::begin(player_image), std::end(player_image), bytes.begin() + 4000));
}

// ---------------------------------------------------------------------------------------------
// Drawing

namespace {

// The background, 204, lies above the colours that pattern gives, so a pixel drawn from a pattern
// always counts as a change.
constexpr uint8_t background = 0xCC, guard_byte = 0xA5;

uint8_t pattern(int t, int c, int r) {
    // Tiles 0 to 99 differ at least in their first pixel, as 3t mod 200 does not repeat there:
    // tile 7 begins with 22, tile 99 with 98.
    return static_cast<uint8_t>(1 + (t * 3 + r * 20 + c) % 200);  // never 0 or the background
}

// Gives each test a back buffer inside block, followed by guard bytes, and a screen filled with
// the same background, so that drawn pixels are found by comparing with it. The fixture owns the
// block and the host, and the game's globals only point at them; TearDown has to clear those
// pointers before the members are destroyed.
class TileDrawing : public ::testing::Test {
  protected:
    void SetUp() override { reset(); }
    // Mode 13h, both pages at the background colour, every bank entry a different pattern.
    void reset() {
        // This goes first, because power_on zeroes the tile bank and the player image and forgets
        // the back buffer, all of which are set up below.
        power_on(&host);
        std::fill(block.begin(), block.begin() + page_bytes, background);
        std::fill(block.begin() + page_bytes, block.end(), guard_byte);
        back_buffer = block.data();
        std::fill(std::begin(screen), std::end(screen), background);
        for (int t = 0; t < tile_count; ++t)
            for (int i = 0; i < tile_bytes; ++i)
                tile_bank[t * tile_bytes + i] = pattern(t, i % tile_size, i / tile_size);
        for (int i = 0; i < tile_bytes; ++i)
            player_image[i] = pattern(50, i % tile_size, i / tile_size);
    }
    void TearDown() override {
        back_buffer = nullptr;
        pc.host = nullptr;
    }
    // Offsets come out in rising order, which lets a test compare them with a list built row by
    // row.
    std::vector<int> changed_back() const {
        std::vector<int> out;
        for (int i = 0; i < page_bytes; ++i)
            if (block[i] != background) out.push_back(i);
        return out;
    }
    std::vector<int> changed_screen() const {
        std::vector<int> out;
        for (int i = 0; i < 65536; ++i)
            if (screen[i] != background) out.push_back(i);
        return out;
    }
    bool guard_intact() const {
        return std::all_of(block.begin() + page_bytes, block.end(),
                           [](uint8_t b) { return b == guard_byte; });
    }
    void set_tile(int t, const std::function<uint8_t(int, int)>& colour) {
        for (int i = 0; i < tile_bytes; ++i)
            tile_bank[t * tile_bytes + i] = colour(i % tile_size, i / tile_size);
    }
    TestHost host;
    std::vector<uint8_t> block = std::vector<uint8_t>(page_bytes + 4096);
};

}  // namespace

TEST_F(TileDrawing, EachDrawPutsItsImageAtItsPlace) {
    // Tiles in the back buffer land at (x + 5, y + 20), sprites on the screen at (x, y + 40), and
    // the player at a fixed place. Tile 99 at (20, 40) starts at offset 60 * 320 + 25 = 19225, and
    // sprite 99 at (300, 140) ends on the page's last pixel, 63999.
    const struct {
        const char* what;
        std::function<void()> draw;
        bool on_screen;
        int image;  // the pattern drawn
        int left, top;
    } cases[] = {
        {"tile 7 at 0,0", [] { draw_tile_back(7, 0, 0); }, false, 7, 5, 20},
        {"tile 99 at 20,40", [] { draw_tile_back(99, 20, 40); }, false, 99, 25, 60},
        {"tile 0 at 280,140", [] { draw_tile_back(0, 280, 140); }, false, 0, 285, 160},
        {"player", [] { draw_player_back(0); }, false, 50, 145, 80},
        {"sprite 7 at 0,0", [] { draw_sprite(7, 0, 0); }, true, 7, 0, 40},
        {"sprite 99 at 300,140", [] { draw_sprite(99, 300, 140); }, true, 99, 300, 180},
    };
    for (const auto& c : cases) {
        // Wipes the image of the previous case, whose pixels would otherwise count as changes
        // here.
        reset();
        c.draw();
        std::vector<int> expected;
        const uint8_t* page = c.on_screen ? screen : block.data();
        for (int r = 0; r < tile_size; ++r)
            for (int col = 0; col < tile_size; ++col) {
                const int offset = (c.top + r) * 320 + c.left + col;
                expected.push_back(offset);
                EXPECT_EQ(page[offset], pattern(c.image, col, r)) << c.what;
            }
        EXPECT_EQ(c.on_screen ? changed_screen() : changed_back(), expected) << c.what;
        EXPECT_EQ(c.on_screen ? changed_back() : changed_screen(), std::vector<int>{}) << c.what;
    }
}

TEST_F(TileDrawing, ColourZeroIsTransparentOnlyForSprites) {
    set_tile(3, [](int c, int r) { return static_cast<uint8_t>((c + r) % 2 ? 9 : 0); });
    set_tile(4, [](int, int) { return uint8_t{0}; });
    std::fill(std::begin(player_image), std::end(player_image), 0);

    draw_sprite(4, 100, 100);
    EXPECT_EQ(changed_screen(), std::vector<int>{});
    draw_sprite(3, 100, 100);
    draw_tile_back(3, 100, 100);
    for (int r = 0; r < tile_size; ++r)
        for (int c = 0; c < tile_size; ++c) {
            const bool odd = (c + r) % 2;
            EXPECT_EQ(screen[(140 + r) * 320 + 100 + c], odd ? 9 : background);
            EXPECT_EQ(block[(120 + r) * 320 + 105 + c], odd ? 9 : 0);
        }

    draw_player_back(0);
    for (int r = 0; r < tile_size; ++r)
        for (int c = 0; c < tile_size; ++c)
            EXPECT_EQ(block[(80 + r) * 320 + 145 + c], 0);
    // Zeros written over the background count as changes too. The tile (columns 105 to 124) and
    // the player (columns 145 to 164) do not overlap, so the count is 400 + 400.
    EXPECT_EQ(changed_back().size(), 2u * tile_bytes);
}

TEST_F(TileDrawing, NumbersOutsideTheBankDrawNothing) {
    // -1 and 100 lie just outside the bank's numbers 0 to 99, and 32767 and -32768 are the ends of
    // int16_t. For the player, 0 is the number that draws, so 1 is already outside.
    for (const int16_t tile : {-1, 100, 101, 32767, -32768}) {
        draw_tile_back(tile, 0, 0);
        draw_sprite(tile, 0, 0);
    }
    for (const int16_t image : {1, -1, 2, 32767})
        draw_player_back(image);
    EXPECT_EQ(changed_back(), std::vector<int>{});
    EXPECT_EQ(changed_screen(), std::vector<int>{});
}

TEST_F(TileDrawing, ImagesPartlyOffThePageStayInsideTheBackBuffer) {
    // With the shift of (5, 20), the image at (300, 170) covers rows 190 to 209 and columns 305 to
    // 324, so its lower ten rows would fall on the guard bytes if written as they stand. (-10,
    // -25) starts at (-5, -5), before the buffer, and 32767 plus the shift no longer fits in 16
    // bits.
    const struct {
        int16_t x, y;
    } cases[] = {{310, 185}, {300, 170}, {-10, -25}, {-5, 190}, {32767, 32767}};
    for (const auto& c : cases) {
        draw_tile_back(12, c.x, c.y);
        draw_sprite(12, c.x, c.y);  // the screen window holds every offset
        EXPECT_TRUE(guard_intact()) << c.x << "," << c.y;
    }
}
