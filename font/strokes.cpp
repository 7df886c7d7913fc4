// The four pen strokes: each step moves the pen one pixel and then plots under it, so a run
// never touches the pixel it starts on.
#include "display/display.h"
#include "font/font.h"

namespace {

// Straight onto the visible page, wrapping inside the video window like every screen write.
void plot_pen() {
    plot_screen(pen_x, pen_y, static_cast<uint8_t>(pen_colour));
}

void stroke(int16_t n, int16_t dx, int16_t dy) {
    for (int16_t i = 0; i < n; ++i) {
        pen_x = static_cast<int16_t>(pen_x + dx);
        pen_y = static_cast<int16_t>(pen_y + dy);
        plot_pen();
    }
}

}  // namespace

void stroke_right(int16_t n) {
    stroke(n, 1, 0);
}

void stroke_left(int16_t n) {
    stroke(n, -1, 0);
}

void stroke_down(int16_t n) {
    stroke(n, 0, 1);
}

void stroke_up(int16_t n) {
    stroke(n, 0, -1);
}
