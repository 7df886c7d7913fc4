// Loading records from the data files. Every load opens, reads and closes its file anew.
#include <cstdio>
#include <cstring>
#include <vector>

#include "tiles/tiles.h"

namespace {

// The whole file, or false when it cannot be opened or read to its end.
bool read_whole_file(const char* file_name, std::vector<uint8_t>& block) {
    std::FILE* file = std::fopen(file_name, "rb");
    if (!file) return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long length = ok ? std::ftell(file) : -1;
    ok = length >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        block.resize(static_cast<std::size_t>(length));
        ok = std::fread(block.data(), 1, block.size(), file) == block.size();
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
