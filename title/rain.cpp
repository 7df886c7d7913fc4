// The random lines of the intro, drawn once in the line colours and animated afterwards by
// rewriting those colours.
#include "display/display.h"
#include "title/title.h"

void line_rain() {
    // Each line starts in the column of its own colour number and ends in the current column,
    // so the fan sweeps from the left edge to the right.
    for (int16_t c = 0; c <= 319; ++c)
        for (int16_t k = 16; k <= 29; ++k) {
            const int16_t end_row = random_scaled(200);
            const int16_t start_row = random_scaled(200);
            draw_line(k, start_row, c, end_row, static_cast<uint8_t>(k));
        }
}

void reveal_rain() {
    // Start rows reach 499 and end columns 335: those pixels land where the window wraps them.
    for (int16_t i = 0; i <= 67; ++i)
        for (int16_t k = 16; k <= 29; ++k) {
            const int16_t end_row = random_scaled(200);
            const int16_t start_row = random_scaled(500);
            draw_line(k, start_row, static_cast<int16_t>(5 * i), end_row, static_cast<uint8_t>(k));
        }
}
