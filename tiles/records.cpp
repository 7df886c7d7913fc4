// Loading records from the data files in the machine's data folder. Every load opens, reads
// and closes its file anew.
#include <cstring>

#include "display/display.h"
#include "tiles/tiles.h"

namespace {

// Only the record itself is read: a data file may be far longer than the records the game
// uses (a 1 GiB file is read as fast as a small one). A file that cannot be opened, that ends
// before the record does, or that fails while the record is read leaves the destination as
// it was.
void load_record(uint8_t* destination, const char* file_name, uint8_t record, std::size_t size) {
    uint8_t buffer[map_record_bytes];
    if (read_data_file(file_name, uint64_t{record} * size, buffer, size))
        std::memcpy(destination, buffer, size);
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
