/*
 * Runs the game under a host whose callbacks feed it keys and stop it by throwing GameEnded. The
 * derived hosts record their state first and then hand over to TestHost::on_wait, which may throw.
 * Game state lives in globals, so power_on has to come before a run to clear what an earlier test
 * left.
 */
#include "tests/support/machine.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "app/app.h"
#include "explorer/explorer.h"
#include "font/font.h"
#include "tests/support/files.h"
#include "tests/support/traces.h"
#include "tiles/tiles.h"
#include "title/title.h"

// next_ persists between calls, so a key is handed over once. The scan stops at the first key
// later than t, which is why keys must be in order of arrival.
void TestHost::deliver(uint64_t t) {
    for (; next_ < keys.size() && keys[next_].at_us <= t; ++next_)
        pc_deliver_key(keys[next_].key);
}

void TestHost::on_wait(uint64_t until_us) {
    // With limit_us 1000, a wait until 1500 sets the clock to 1000 and ends there, without
    // delivering the keys due during that wait.
    if (until_us >= limit_us) {
        pc.now_us = limit_us;
        throw GameEnded{0};
    }
    deliver(until_us);
}

void TickHost::on_wait(uint64_t until_us) {
    // Waits with the same end time share one entry, and the latest count replaces the earlier one.
    ticks_at_wait[until_us] = title_ticks;
    TestHost::on_wait(until_us);
}

void TestHost::on_poll() {
    deliver(pc.now_us);
}

void TestHost::on_end(int status) {
    trace_exit(status);
    throw GameEnded{status};
}

void WatchingHost::on_wait(uint64_t until_us) {
    // seen.size() is also the index of the next time wanted. One wait can pass several: with at_us
    // 100 and 200, a wait until 250 stores two equal sights.
    while (seen.size() < at_us.size() && until_us >= at_us[seen.size()]) {
        Sight sight{window_now(), {}};
        std::memcpy(sight.dac.data(), pc.dac, sight.dac.size());
        seen.push_back(std::move(sight));
    }
    TestHost::on_wait(until_us);
}

void power_on(PcHost* host, int16_t mode, uint32_t clock_seconds) {
    pc_reset(host, clock_seconds);
    // app/
    menu_choice = last_key = fade_count = 0;
    vanilla = false;
    // display/
    back_buffer = nullptr;
    resume_palette = {};
    base_palette = {};
    glow_level = ramp_index = glow_falling = glow_timer = menu_glow_timer = 0;
    // tiles/
    std::fill(std::begin(tile_bank), std::end(tile_bank), 0);
    std::fill(std::begin(player_image), std::end(player_image), 0);
    // font/
    pen_x = pen_y = pen_colour = glyph_origin_x = glyph_origin_y = 0;
    // title/
    fast_effects = 0;
    title_ticks = 0;
    flicker_tick = flicker_count = flicker_threshold = 0;
    // explorer/
    std::fill(std::begin(map_grid), std::end(map_grid), 0);
    view_x = view_y = scroll_x = scroll_y = 0;
    map_reads_outside = 0;
    // Comes last, so the mode is set on a machine and game variables already reset.
    if (mode == mode_graphics) set_video_mode(mode_graphics);
}

std::vector<uint8_t> window_now() {
    const uint8_t* const window = pc.video;
    return std::vector<uint8_t>(window, window + 65536);
}

int run_until_end(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const GameEnded& end) {
        return end.status;
    }
    return -1;
}

GameRun run_game() {
    // A folder that is never made: no test process races another over it.
    set_data_folder(MANAFALL_TEST_TMP "/no-game-data-folder");
    GameRun run{{}, -2};
    // GameEnded is caught inside the traced function, so traced returns normally with the lines. A
    // status of -1 means game_main returned by itself.
    run.lines = traced([&] { run.status = run_until_end([] { game_main(); }); });
    set_data_folder(nullptr);
    release_block(back_buffer);
    back_buffer = nullptr;
    return run;
}
