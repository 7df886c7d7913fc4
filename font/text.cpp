// Strings and decimal numbers printed at the pen, plain and with a shadow one pixel down and
// to the right.
#include <iterator>

#include "font/font.h"

namespace {

constexpr int16_t places[] = {1000, 100, 10, 1};

}  // namespace

void draw_text(const char* text) {
    if (text == nullptr) return;
    for (; *text != '\0'; ++text)
        draw_glyph(static_cast<uint8_t>(*text));
}

void draw_number(int16_t n) {
    if (n < 1 || n > 9999) return;
    // Each place's digit is found by trying its nine ranges from the top, so no division is
    // needed; zeros only count once a digit has been drawn.
    int16_t rest = n;
    bool drawing = false;
    for (const int16_t place : places) {
        int16_t digit = 0;
        for (int16_t d = 9; d >= 1; --d) {
            const int16_t low = static_cast<int16_t>(d * place);
            const int16_t high = static_cast<int16_t>(low + place - 1);
            if (rest >= low && rest <= high) {
                digit = d;
                rest = static_cast<int16_t>(rest - low);
                break;
            }
        }
        if (digit != 0) drawing = true;
        if (drawing) draw_glyph(static_cast<uint8_t>('0' + digit));
    }
}

void draw_number_shadowed(int16_t n, int16_t colour) {
    // The shadow takes the pen colour it finds; the number itself takes the argument.
    const int16_t x = pen_x, y = pen_y, pen = pen_colour;
    set_pen_position(static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 1));
    draw_number(n);
    set_pen_position(x, y);
    set_pen_colour(colour);
    draw_number(n);
    set_pen_colour(pen);
}

void draw_text_shadowed(const char* text, int16_t colour, int16_t shadow_colour) {
    const int16_t x = pen_x, y = pen_y, pen = pen_colour;
    set_pen_position(static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 1));
    set_pen_colour(shadow_colour);
    draw_text(text);
    set_pen_position(x, y);
    set_pen_colour(colour);
    draw_text(text);
    set_pen_colour(pen);
}
