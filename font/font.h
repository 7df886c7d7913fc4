// The stroke font: the pen, the glyphs drawn as short pen strokes, and printing of strings
// and numbers at the pen.
#pragma once

#include <cstdint>

extern int16_t pen_x, pen_y;  // the top-left corner of the next glyph's cell
extern int16_t pen_colour;    // its low byte is the palette index plotted
extern int16_t glyph_origin_x, glyph_origin_y;

void set_pen_position(int16_t x, int16_t y);
void set_pen_colour(int16_t colour);
// n one-pixel steps, each followed by a plot; nothing at all for n <= 0.
void stroke_right(int16_t n);
void stroke_left(int16_t n);
void stroke_down(int16_t n);
void stroke_up(int16_t n);
// One character at the pen; the pen then moves on by its advance (0 for no glyph).
void draw_glyph(uint8_t ch);

// Each of these leaves the pen after the last glyph drawn, on the row it started on.
void draw_text(const char* text);
// 1..9999 in decimal without leading zeros; nothing at all for any other n. Only the shadowed
// number below calls it.
void draw_number(int16_t n);
// The shadow one pixel down and right in the pen colour, then n itself in colour;
// pen_colour is kept. Nothing in the game calls it yet.
void draw_number_shadowed(int16_t n, int16_t colour);
// The shadow one pixel down and right in shadow_colour, then the text in colour;
// pen_colour is kept. Nothing in the game calls it yet.
void draw_text_shadowed(const char* text, int16_t colour, int16_t shadow_colour);
