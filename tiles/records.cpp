// Loading records from the data files in the machine's data folder. Every load opens, reads
// and closes its file anew.
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "display/display.h"
#include "tiles/tiles.h"

namespace {

// The whole file, or false when it cannot be opened or read to its end. It is read until the
// end rather than by a length from seeking: a folder opens for reading, claims a length near
// 2^63 and gives no bytes, and no memory for the block must not end the game either.
bool read_whole_file(const char* file_name, std::vector<uint8_t>& block) {
    std::FILE* file = open_data_file(file_name);
    if (!file) return false;
    bool ok = false;
    try {
        uint8_t chunk[16384];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
            block.insert(block.end(), chunk, chunk + n);
        ok = !std::ferror(file);
    } catch (const std::bad_alloc&) {
        ok = false;  // no memory for the block
    }
    std::fclose(file);
    return ok;
}

void load_record(uint8_t* destination, const char* file_name, uint8_t record, std::size_t size) {
    std::vector<uint8_t> block;
    if (!read_whole_file(file_name, block)) return;
    const std::size_t start = record * size;
    if (start + size > block.size()) return;  // the file ends before the record does
    std::memcpy(destination, block.data() + start, size);
}

}  // namespace

void load_tile_record(uint8_t* destination, const char* file_name, uint8_t record) {
    load_record(destination, file_name, record, tile_bytes);
}

void load_map_record(uint8_t* destination, const char* file_name, uint8_t record) {
    load_record(destination, file_name, record, map_record_bytes);
}

void load_tile_bank(uint8_t first, const char* file_name) {
    for (int i = 0; i < tile_count; ++i)
        load_tile_record(tile_bank + i * tile_bytes, file_name, static_cast<uint8_t>(first + i));
}
