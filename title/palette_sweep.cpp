// The coded animations of the line colours (DAC entries 16..29). Levels are formed in 8 bits
// and the DAC shows them modulo 64; the shimmer of every sweep comes from that wrap.
#include "display/display.h"
#include "title/title.h"

int16_t fast_effects = 0;

namespace {

int16_t byte(int v) {
    return static_cast<int16_t>(static_cast<uint8_t>(v));
}

// Codes 3..7: each line colour in turn runs through 40 levels.
void colour_sweep(int16_t code) {
    for (int i = 16; i <= 29; ++i)
        for (int j = 17; j <= 56; ++j) {
            const int16_t rising = byte(2 * i * j);
            int16_t red = 0, green = 0, blue = 0;
            switch (code) {
                case 3:
                    blue = rising;
                    break;
                case 4:
                    green = byte(i * i);
                    blue = rising;
                    break;
                case 5:
                    green = byte(i * j);
                    break;
                case 6:
                    red = blue = rising;
                    break;
                default:  // 7: every colour goes black in turn
                    break;
            }
            set_dac_entry(static_cast<int16_t>(i), red, green, blue);
            if (fast_effects == 0) delay_ms(1);
        }
}

// Codes 95..99: 41 passes over entries 17..29, each raising every entry by 2 levels; the
// neighbours stand 2 apart, so brightness runs along the lines as a wave. The background
// (entry 16) is left alone.
void wave_sweep(int16_t code) {
    for (int k = 16; k <= 56; ++k) {
        for (int j = 17; j <= 29; ++j) {
            const int16_t v = byte(2 * (k + j));
            int16_t red = 2, green = 2, blue = 2;
            switch (code) {
                case 95:
                    green = v;
                    break;
                case 96:
                    red = green = blue = v;
                    break;
                case 97:
                    red = blue = v;
                    break;
                case 98:
                    green = blue = v;
                    break;
                default:  // 99
                    blue = v;
                    break;
            }
            set_dac_entry(static_cast<int16_t>(j), red, green, blue);
        }
        delay_ms(10);
    }
}

}  // namespace

void palette_sweep(int16_t code) {
    if (code >= 3 && code <= 7) {
        colour_sweep(code);
    } else if (code >= 95 && code <= 99) {
        wave_sweep(code);
    }
}
