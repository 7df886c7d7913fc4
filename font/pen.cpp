// The pen. The glyphs and the printing of text come with the stroke font.
#include "font/font.h"

int16_t pen_x = 0, pen_y = 0, pen_colour = 0, glyph_origin_x = 0, glyph_origin_y = 0;

void set_pen_position(int16_t x, int16_t y) {
    pen_x = x;
    pen_y = y;
}

void set_pen_colour(int16_t colour) {
    pen_colour = colour;
}
