// Writes pc.js, what the page's scripts take from the virtual PC, from pc/pc.h itself: the
// visible page's size, and the keystrokes of the keys the game knows as [character, scan], the
// pair manafall_key takes; and the most a key file of the page may hold (host/keys/keys.h).
// The page's build compiles it and runs it under node.
// Usage: manafall_pc_js OUT.js
#include <cstdio>

#include "host/keys/keys.h"
#include "pc/pc.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: manafall_pc_js OUT.js\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out,
                 "// The virtual PC as the page's scripts see it, written by the build from "
                 "pc/pc.h.\n\"use strict\";\n"
                 "const pageWidth = %d;\nconst pageHeight = %d;\nconst pageBytes = %d;\n",
                 page_width, page_height, page_bytes);
    const struct {
        const char* name;
        Keystroke key;
    } keys[] = {{"enter", keystroke_enter}, {"space", keystroke_space}, {"esc", keystroke_esc},
                {"up", keystroke_up},       {"down", keystroke_down},   {"left", keystroke_left},
                {"right", keystroke_right}};
    std::fprintf(out, "const keystrokes = {\n");
    for (const auto& [name, key] : keys)
        std::fprintf(out, "  %s: [%d, %d],\n", name, key.character, key.scan);
    std::fprintf(out, "};\nconst keyFileBytes = %zu;\n", max_page_key_file_bytes);
    const bool failed = std::ferror(out) != 0;
    if (std::fclose(out) != 0 || failed) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
