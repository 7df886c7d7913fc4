// The map explorer on any map and any keys, vanilla or not: the view stays on the map, and
// every frame is composed inside the back buffer.
#include <cstring>

#include "app/app.h"
#include "display/display.h"
#include "explorer/explorer.h"
#include "tiles/tiles.h"

namespace {

struct Ended {};

struct Quiet : PcHost {
    void on_wait(uint64_t) override {}
    void on_poll() override {}
    [[noreturn]] void on_end(int) override { throw Ended{}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < map_record_bytes) return 0;
    static Quiet host;
    pc_reset(&host, 0);
    set_video_mode(mode_graphics);
    if (!back_buffer) back_buffer = allocate_block(page_bytes);
    set_data_folder("/nonexistent");  // no data files: the tile bank stays as it is
    enter_map_explorer();
    std::memcpy(map_grid, data, map_record_bytes);
    // The key bytes use their low three bits; the first one's top bit says vanilla.
    vanilla = size > map_record_bytes && (data[map_record_bytes] & 0x80) != 0;
    const int16_t keys[] = {key_up, key_down, key_left, key_right, 0, 'H', 'P', key_enter};
    try {
        for (size_t i = map_record_bytes; i < size && i < map_record_bytes + 40; ++i) {
            handle_explorer_key(keys[data[i] % 8]);
            if (view_x < view_x_lowest || view_x > view_x_highest || view_y < view_y_lowest ||
                view_y > view_y_highest)
                __builtin_trap();
        }
    } catch (const Ended&) {
        back_buffer = nullptr;  // shutdown released it
    }
    return 0;
}
