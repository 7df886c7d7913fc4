// Tile images: the fixed-record data files, the tile bank, and drawing tiles and sprites.
#pragma once

#include <cstdint>

constexpr int tile_bytes = 400;  // one TileImage: 20 rows of 20 palette indices
constexpr int tile_size = 20;
constexpr int tile_count = 100;
constexpr int map_record_bytes = 4096;

extern uint8_t tile_bank[tile_count * tile_bytes];
extern uint8_t player_image[tile_bytes];

// Copy one record of a file of 400-byte (tile) or 4096-byte (map) records to the destination.
// A file that cannot be opened or read whole, or that ends before the record does, leaves
// the destination as it was.
void load_tile_record(uint8_t* destination, const char* file_name, uint8_t record);
void load_map_record(uint8_t* destination, const char* file_name, uint8_t record);
// Records first .. first + 99 (mod 256) into tile_bank entries 0..99.
void load_tile_bank(uint8_t first, const char* file_name);

// Opaque into the back buffer, top-left corner at (x + 5, y + 20).
void draw_tile_back(int16_t tile, int16_t x, int16_t y);
// The player image opaque into the back buffer at (145, 80); image 0 is the only one.
void draw_player_back(int16_t image);
// Onto the screen at (x, y + 40), colour 0 transparent.
void draw_sprite(int16_t tile, int16_t x, int16_t y);
