// The two ways out: the red sweep of the quit entry, and shutdown.
#include "app/app.h"
#include "display/display.h"

void quit_sweep() {
    for (int16_t i = 16; i <= 44; ++i)
        for (int16_t j = 17; j <= 29; ++j) {
            set_dac_entry(j, static_cast<int16_t>((2 * j) ^ i), 0, 0);
            delay_ms(5);
        }
}

void shutdown() {
    release_block(back_buffer);
    back_buffer = nullptr;
    fade_out();
    clear_screen(0);
    restore_base_palette();
    set_video_mode(mode_text);
    end_process(1);
}
