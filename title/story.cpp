// The story: seven timed pages of text over the dimmed title picture, which the menu loop has
// captured into the back buffer. A key ends it early and stays waiting for the menu loop.
#include "display/display.h"
#include "font/font.h"
#include "title/title.h"

namespace {

constexpr int16_t last_tick = 7300;  // the loop ends after tick 7301

const StoryPage* page_at(int16_t tick) {
    for (const StoryPage& page : story_pages)
        if (page.tick == tick) return &page;
    return nullptr;
}

void draw_page(const StoryPage& page) {
    for (int n = 0; n < page.line_count; ++n) {
        set_pen_position(page.lines[n].x, page.lines[n].y);
        draw_text(page.lines[n].text);
    }
}

}  // namespace

void page_wipe() {
    for (int16_t k = 0; k <= 52; ++k) {
        const int16_t level = static_cast<int16_t>(63 - k);
        set_dac_entry(15, level, level, level);
        delay_ms(10);
    }
    present_back_buffer();
    set_dac_entry(15, 63, 63, 63);
}

void play_story() {
    for (int step = 0; step < 20; ++step)
        fade_out_step();
    // Drawn while entry 15 is still dimmed; the first wipe flashes it white and fades it.
    set_pen_colour(15);
    set_pen_position(100, 100);
    draw_text(story_heading);

    int16_t tick = 0;
    for (;;) {
        if (key_pressed()) break;
        tick = static_cast<int16_t>(tick + 1);
        delay_ms(10);
        if (const StoryPage* page = page_at(tick)) {
            page_wipe();
            draw_page(*page);
        }
        if (tick > last_tick) break;
    }
    page_wipe();
    for (int step = 0; step < 20; ++step)
        fade_in_step();
}
