// The glyph table and the small interpreter that draws a glyph from it.
#include <iterator>

#include "font/font.h"

namespace {

// A glyph is a short program of pen moves. J(dx,dy) jumps the pen without plotting; R, L, D
// and U followed by a count are runs drawn with the strokes. Positions are relative to the top
// left corner of the glyph's cell; the program may leave the pen anywhere, since draw_glyph
// puts it back.
struct Glyph {
    uint8_t ch;  // letters as capitals
    int16_t advance;
    const char* strokes;
};

constexpr Glyph glyphs[] = {
    {' ', 5, ""},
    {'!', 5, "J(1,-1) D3 J(0,1) D1"},
    {'%', 5, "J(-1,0) R1 J(1,0) R1 D1 J(0,1) L1 J(0,1) L1 D1 J(1,0) R1"},
    {'(', 5, "R1 J(-1,0) D3 J(1,0) D1"},
    {')', 5, "R1 J(1,0) D3 J(-1,0) D1"},
    {'*', 5, "J(-1,0) R1 J(1,0) R1 J(0,1) D1 L2 J(0,-1) R1 D2 J(0,1) L1 J(1,0) R1"},
    {'+', 5, "J(0,1) D1 R1 U1 D2 J(0,-1) R1"},
    {',', 5, "J(2,3) D2 J(0,1) L1"},
    {'-', 5, "J(0,1) D1 R2"},
    {'.', 5, "J(2,3) D1"},
    {'/', 5, "J(1,0) R1 D1 J(0,1) L1 J(0,1) L1 D1"},
    {'0', 5, "J(0,5) U4 D3 R2 U4 L2"},
    {'1', 5, "D1 J(1,-2) D5"},
    {'2', 5, "D1 J(0,-1) R1 J(1,0) D1 J(0,1) L1 J(0,1) L1 D1 R2"},
    {'3', 5, "J(-1,0) R3 D4 L2 J(0,-2) R1"},
    {'4', 5, "J(0,-1) D3 R2 D2 U4"},
    {'5', 5, "J(3,0) L3 D2 R2 D2 L2"},
    {'6', 5, "J(3,0) L3 D2 R2 D2 L2 U1"},
    {'7', 5, "J(-1,0) R3 D1 J(0,1) L1 J(0,1) L1 D1"},
    {'8', 5, "J(0,-1) D5 R2 U4 L1 J(0,1) D1"},
    {'9', 5, "J(2,5) U5 L2 D2 R1"},
    {'?', 5, "J(1,2) U1 J(0,-1) R3 D1 J(0,1) L1 J(0,1) D1"},
    {'A', 5, "J(0,5) U5 R2 D4 J(0,-2) L1"},
    {'B', 5, "J(3,1) L1 U1 L2 D4 R2 U1 J(0,-1) L1"},
    {'C', 5, "J(3,0) L2 J(-1,0) D3 J(0,1) R2"},
    {'D', 5, "J(2,0) L2 D4 R1 J(1,0) U3"},
    {'E', 5, "J(3,0) L3 D4 R2 J(0,-2) L1"},
    {'F', 5, "J(3,0) L3 D4 J(0,-2) R1"},
    {'G', 5, "J(3,0) L3 D4 R2 U2"},
    {'H', 5, "J(0,-1) D5 J(1,0) R1 U4 J(0,2) L1"},
    {'I', 5, "J(-1,0) R3 J(-1,0) D4 L1 R2"},
    {'J', 5, "J(-1,0) R3 J(-1,0) D4 L1"},
    {'K', 5, "J(0,-1) D5 J(0,-2) R1 J(1,0) U2 J(0,2) D2"},
    {'L', 5, "J(0,-1) D5 R2"},
    {'M', 7, "J(0,-1) D5 J(4,1) U5 J(0,1) L1 J(-1,0) D1 J(-1,0) U1"},
    {'N', 7, "J(0,-1) D5 J(4,1) U5 J(0,4) L1 J(-1,0) U1 J(-1,0) U1"},
    {'O', 5, "J(0,-1) D5 R2 U4 L2"},
    {'P', 5, "J(0,5) U5 R2 D2 L1"},
    {'Q', 5, "J(0,-1) D4 R1 J(0,-1) R1 U2 L1 J(1,3) D1"},
    {'R', 5, "J(0,5) U5 R2 D2 L1 D1 J(1,0) D1"},
    {'S', 5, "J(0,5) U1 R1 J(1,0) U2 L2 U1 J(0,-1) R2"},
    {'T', 5, "J(-1,0) R3 J(-1,0) D4"},
    {'U', 5, "J(0,-1) D5 R2 U4"},
    {'V', 5, "J(0,-1) D4 J(0,1) R1 J(1,0) U4"},
    {'W', 7, "J(0,-1) D4 J(0,1) R1 J(1,0) U1 J(1,0) D1 J(1,0) U4"},
    {'X', 5, "J(0,-1) D1 J(0,2) D2 J(1,0) R1 U1 J(0,-2) U1 J(-1,0) D2"},
    {'Y', 5, "J(0,-1) D2 J(1,0) R1 U1 J(0,2) L1 D2"},
    {'Z', 5, "J(-1,0) R3 D1 J(0,1) L1 J(0,1) L1 D1 R2"},
    {'[', 5, "J(2,0) L2 D4 R1"},
    {']', 5, "R2 D4 L1"},
};
static_assert(std::size(glyphs) == 50);

// Skips one expected character of a program; never steps over its end.
void skip(const char*& p, char c) {
    if (*p == c) ++p;
}

// A signed decimal count or offset.
int16_t read_number(const char*& p) {
    const bool negative = *p == '-';
    if (negative) ++p;
    int16_t value = 0;
    while (*p >= '0' && *p <= '9')
        value = static_cast<int16_t>(value * 10 + (*p++ - '0'));
    return negative ? static_cast<int16_t>(-value) : value;
}

void run_strokes(const char* p) {
    while (*p != '\0') {
        const char step = *p++;
        switch (step) {
            case 'J': {
                skip(p, '(');
                const int16_t dx = read_number(p);
                skip(p, ',');
                const int16_t dy = read_number(p);
                skip(p, ')');
                pen_x = static_cast<int16_t>(pen_x + dx);
                pen_y = static_cast<int16_t>(pen_y + dy);
                break;
            }
            case 'R':
                stroke_right(read_number(p));
                break;
            case 'L':
                stroke_left(read_number(p));
                break;
            case 'D':
                stroke_down(read_number(p));
                break;
            case 'U':
                stroke_up(read_number(p));
                break;
            default:  // the spaces between steps
                break;
        }
    }
}

const Glyph* find_glyph(uint8_t ch) {
    // Only the 26 letters fold; every other byte stands for itself, so "{" is not "[".
    if (ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 'a' + 'A');
    for (const Glyph& glyph : glyphs)
        if (glyph.ch == ch) return &glyph;
    return nullptr;
}

}  // namespace

void draw_glyph(uint8_t ch) {
    glyph_origin_x = pen_x;
    glyph_origin_y = pen_y;
    if (const Glyph* glyph = find_glyph(ch)) {
        run_strokes(glyph->strokes);
        glyph_origin_x = static_cast<int16_t>(glyph_origin_x + glyph->advance);
    }
    // Back on the glyph's own row, at the next cell; a character without a glyph takes no room.
    pen_x = glyph_origin_x;
    pen_y = glyph_origin_y;
}
