// The record loaders on files of any contents and length: a record is copied whole or not at
// all, and nothing is read or written outside a buffer.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "display/display.h"
#include "tiles/tiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // In $TMPDIR, which scripts/fuzz.sh points inside build-fuzz/.
    static const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                              ("manafall-fuzz-records-" + std::to_string(getpid()));
    if (size == 0) return 0;
    const uint8_t record = data[0];  // which record to ask for
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);
    // A record that fits the file is copied exactly; one that does not leaves the bytes alone.
    const size_t file_size = size - 1;
    static uint8_t map[map_record_bytes], tile[tile_bytes];
    std::memset(map, 0xA5, sizeof map);
    load_map_record(map, path.c_str(), record);
    if ((record + 1u) * map_record_bytes <= file_size) {
        if (std::memcmp(map, data + 1 + record * map_record_bytes, sizeof map) != 0)
            __builtin_trap();
    } else {
        for (const uint8_t b : map)
            if (b != 0xA5) __builtin_trap();
    }
    std::memset(tile, 0x5A, sizeof tile);
    load_tile_record(tile, path.c_str(), record);
    if ((record + 1u) * tile_bytes <= file_size) {
        if (std::memcmp(tile, data + 1 + record * tile_bytes, sizeof tile) != 0) __builtin_trap();
    } else {
        for (const uint8_t b : tile)
            if (b != 0x5A) __builtin_trap();
    }
    load_tile_bank(record, path.c_str());
    return 0;
}
