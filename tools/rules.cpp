// What the game asks of its data: artwork in colours that stay put where each picture is shown,
// map cells that are tiles, and a map that keeps the player where the view stays on the map.
#include <algorithm>
#include <deque>
#include <initializer_list>

#include "display/display.h"
#include "explorer/explorer.h"
#include "tools/data.h"

namespace data {

namespace {

// Colour 0 passes whatever the rule says; any other colour must be at or above the rule's lowest
// or be listed one by one in its extras.
bool allowed(const ColourRule& rule, uint8_t colour) {
    return colour == 0 || colour >= rule.lowest ||
           std::find(rule.extras.begin(), rule.extras.end(), colour) != rule.extras.end();
}

// "(a, b)" or "(a, b, c)". Built up with += : GCC 12 warns (-Wrestrict) about the inlined
// copies of a chain of + that starts with a literal.
std::string bracketed(std::initializer_list<int> values) {
    std::string text = "(";
    for (const int v : values) {
        // Before the first value the text is just the opening bracket, so a length of 1 means that
        // no separator is due yet.
        if (text.size() > 1) text += ", ";
        text += std::to_string(v);
    }
    text += ")";
    return text;
}

std::string pair(int a, int b) {
    return bracketed({a, b});
}

std::string triple(int a, int b, int c) {
    return bracketed({a, b, c});
}

// Empty for a count of 1, since the message around it already names that one case; a count of 3
// with "pixels in all" gives " (3 pixels in all)".
std::string in_all(std::size_t count, const char* what) {
    return count > 1 ? " (" + std::to_string(count) + " " + what + ")" : "";
}

std::string span(int first, int last) {
    return std::to_string(first) + ".." + std::to_string(last);
}

}  // namespace

// The explorer's own list decides, so the tool and the game never disagree on a tile.
bool blocked_code(uint8_t code) {
    return std::find(std::begin(blocked_codes), std::end(blocked_codes), code) !=
           std::end(blocked_codes);
}

// Each record gives at most one fault per rule, naming its first bad pixel and the number of bad
// ones, so a badly painted tile does not flood the report. A record covered by two rules can be
// reported under both. The records are indexed unchecked, so the caller must pass a buffer that
// reaches the last record the rules name. An empty result means that nothing was found.
std::vector<std::string> check_records(const Item& item, const std::vector<uint8_t>& records,
                                       const std::string& name, bool sheet_coordinates) {
    std::vector<std::string> faults;
    for (const ColourRule& rule : item.colour_rules)
        for (int k = rule.first; k <= rule.last; ++k) {
            std::size_t count = 0;
            int first = -1;
            for (int i = 0; i < record_bytes; ++i)
                if (!allowed(rule, records[record_offset(k, i)])) {
                    if (first < 0) first = i;
                    ++count;
                }
            if (count == 0) continue;
            // With 20x20 cells, ten to a row, byte 47 of record 23 is column 7, row 2 of its cell;
            // the cell starts at (60, 40), so the sheet pixel is (67, 42).
            const int c = first % cell_side, r = first / cell_side;
            const std::string at = sheet_coordinates
                                       ? "sheet pixel " + pair((k % sheet_columns) * cell_side + c,
                                                               (k / sheet_columns) * cell_side + r)
                                       : "pixel " + pair(c, r) + " of the record";
            const int colour = records[record_offset(k, first)];
            faults.push_back(name + " record " + std::to_string(k) + ", " + rule.purpose +
                             ": colour " + std::to_string(colour) + " at " + at +
                             in_all(count, "pixels in all") +
                             " is one the game changes there; it may use " + rule.allowed);
        }
    return faults;
}

// Gives a single fault for the whole palette, built around the first entry that differs. Only
// entries present in both palettes are compared, so a short palette is not a fault in itself;
// decode_sheet refuses pixels that point past its end.
std::vector<std::string> check_sheet_palette(const Item& item, const std::vector<Rgb>& palette,
                                             const std::string& name) {
    const Palette& game = item.palette();
    // A paint program's 8-bit colours stand for the game's 6-bit levels.
    auto same = [&](std::size_t sheet, std::size_t shown) {
        // Dropping the two low bits lets 252..255 all match level 63, so it does not matter how a
        // program filled those bits when it widened the levels.
        for (std::size_t c = 0; c < 3; ++c)
            if (palette[sheet][c] >> 2 != game[shown][c]) return false;
        return true;
    };
    std::vector<std::size_t> differ;
    for (std::size_t i = 0; i < palette.size() && i < game.size(); ++i)
        if (!same(i, i)) differ.push_back(i);
    if (differ.empty()) return {};

    // Entries that hold each other's colours were moved, not repainted.
    std::vector<std::size_t> moved_from;
    // Each differing entry adds at most one index here, the first other differing entry whose game
    // colour it now holds. Equal sizes afterwards therefore mean that every differing entry found
    // a source, and only then does moved_from[0] belong to differ[0].
    for (const std::size_t i : differ)
        for (const std::size_t j : differ)
            if (j != i && same(i, j)) {
                moved_from.push_back(j);
                break;
            }
    const std::size_t first = differ[0];
    std::string cause;
    if (moved_from.size() == differ.size())
        cause = differ.size() == 2
                    ? "; entries " + std::to_string(first) + " and " + std::to_string(differ[1]) +
                          " are swapped"
                    : "; its entries are reordered (entry " + std::to_string(first) +
                          " holds the game's entry " + std::to_string(moved_from[0]) + ")";
    const Rgb& got = palette[differ[0]];
    const Levels& want = game[differ[0]];
    return {name + ": the palette is not the game's: entry " + std::to_string(first) + " is " +
            triple(got[0], got[1], got[2]) + ", the game shows " +
            triple(shown_level(want[0]), shown_level(want[1]), shown_level(want[2])) +
            in_all(differ.size(), "entries differ") + cause +
            "; pixels are palette indices, so they would show other colours in the game: keep "
            "the palette unpack writes, and paint with colour 0, no alpha channel"};
}

// Expects a full map of 64x64 codes, as cells are indexed unchecked. The three checks run
// independently, so one call can report a bad code, a blocked start and a way out together.
std::vector<std::string> check_map(const std::vector<uint8_t>& map, const std::string& name) {
    std::vector<std::string> faults;
    auto cell_name = [&](int c, int r) { return name + " cell " + pair(c, r); };

    std::size_t count = 0;
    int first = -1;
    // Cells are numbered row by row: cell 200 is column 8, row 3.
    for (int i = 0; i < map_file_bytes; ++i)
        if (map[to_index(i)] >= record_count) {
            if (first < 0) first = i;
            ++count;
        }
    if (first >= 0)
        faults.push_back(cell_name(first % map_side, first / map_side) + ": code " +
                         std::to_string(map[to_index(first)]) + " is not a tile (" +
                         span(0, record_count - 1) + ")" + in_all(count, "cells in all"));

    const uint8_t start = map[start_row * map_side + start_column];
    if (blocked_code(start))
        faults.push_back(cell_name(start_column, start_row) + ": the player starts here, on code " +
                         std::to_string(start) + ", which is blocked ground");

    // Every cell the player can walk to from the start, one step at a time; the first one found
    // beyond the limit is the nearest way out.
    std::vector<int> from(map_file_bytes, -1);
    std::deque<int> queue{start_row * map_side + start_column};
    // Here -1 means not reached yet, and other values name the cell the step came from. The start
    // is its own predecessor, which keeps it from being queued again and gives the message below a
    // valid cell even if the start itself lies beyond the limit.
    from[to_index(queue.front())] = queue.front();
    while (!queue.empty()) {
        const int here = queue.front();
        queue.pop_front();
        const int c = here % map_side, r = here / map_side;
        if (c < reach_left || c > reach_right || r < reach_top || r > reach_bottom) {
            const int before = from[to_index(here)];
            faults.push_back(cell_name(c, r) + ": the player can walk here from the start " +
                             pair(start_column, start_row) + " by way of " +
                             pair(before % map_side, before / map_side) + ", beyond columns " +
                             span(reach_left, reach_right) + " and rows " +
                             span(reach_top, reach_bottom) +
                             ", where the view runs off the map; close the way with blocked "
                             "tiles");
            // Cells leave the queue in order of their steps from the start, so no other way out is
            // shorter. Only this one is reported; after it is closed, another run may find the
            // next.
            break;
        }
        const int steps[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
        for (const auto& step : steps) {
            const int nc = c + step[0], nr = r + step[1];
            // Must come before the index is worked out: column 64 of row 5 would become cell 384,
            // which is column 0 of row 6, and the walk would wrap round the map's edge.
            if (nc < 0 || nc >= map_side || nr < 0 || nr >= map_side) continue;
            const int next = nr * map_side + nc;
            if (from[to_index(next)] >= 0 || blocked_code(map[to_index(next)])) continue;
            // Marked when queued, not when taken out, so a cell with several open neighbours
            // enters the queue once and the walk ends after at most 4096 cells.
            from[to_index(next)] = here;
            queue.push_back(next);
        }
    }
    return faults;
}

}  // namespace data
