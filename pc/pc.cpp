// The virtual PC: the hardware and BIOS services that the game talks to, with every event
// written to the trace when one is attached.
#include "pc/pc.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

// One global machine holds the clock, key queue, screen memory, palette and random state, and the
// functions below act on it where a DOS program would reach hardware or the BIOS. Time is virtual:
// a retrace, a delay or a key read with nothing queued moves it forward, and the host hears of
// each wait first. Keys come the other way, put in by pc_deliver_key and taken out by read_key.
// Call pc_reset before the rest, as it wipes the whole state.
VirtualPc pc;

void pc_reset(PcHost* host, uint32_t clock_seconds) {
    // This clears the trace pointer too, so a trace has to be attached after the reset.
    std::memset(&pc, 0, sizeof pc);
    pc.mode = mode_text;
    pc.clock_seconds = clock_seconds;
    pc.host = host;
}

bool pc_deliver_key(Keystroke key) {
    if (pc.key_count == key_buffer_size) return false;
    // The queue is a ring: key_head is the oldest key, and the new one goes key_count places on,
    // wrapping at the end. A full queue refuses the key and keeps what it has.
    pc.keys[(pc.key_head + pc.key_count) % key_buffer_size] = key;
    ++pc.key_count;
    return true;
}

uint64_t retrace_start_us(uint64_t k) {
    // Worked out from k each time, so rounding down never adds up: retraces 1, 2 and 3 start at
    // 14285, 28571 and 42857, and retrace 70 at exactly 1000000.
    return k * 1000000 / 70;
}

uint64_t next_retrace_after(uint64_t t) {
    // Rounding can leave this guess one low, hence the loop: t = 14285 gives k = 0, then steps
    // past retrace 1, which starts at t itself, and returns 28571. The result is strictly later
    // than t.
    uint64_t k = t * 70 / 1000000;  // retrace k starts at or before t
    while (retrace_start_us(k) <= t)
        ++k;
    return retrace_start_us(k);
}

namespace {

// One trace line: the time, then the event as the format says.
__attribute__((format(printf, 1, 2))) void write_trace(const char* format, ...) {
    std::fprintf(pc.trace, "%" PRIu64 " ", pc.now_us);
    va_list args;
    va_start(args, format);
    std::vfprintf(pc.trace, format, args);
    va_end(args);
    std::fputc('\n', pc.trace);
}

// Most runs keep no trace: then an event costs one test, not a call.
#define trace(...)                              \
    do {                                        \
        if (pc.trace) write_trace(__VA_ARGS__); \
    } while (0)

void advance_clock_to(uint64_t until_us) {
    // The host is told while now_us still holds the old time, so it can see how long the wait is.
    if (pc.host) pc.host->on_wait(until_us);
    pc.now_us = until_us;
}

void poll_host() {
    if (pc.host) pc.host->on_poll();
}

}  // namespace

void vga_default_palette(uint8_t out[256][3]) {
    static const uint8_t ega[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                       {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                       {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                       {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    static const uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    static const uint8_t runs[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    // The 24 hues of a run as indices into its five levels a..e.
    static const uint8_t hues[24][3] = {
        {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
        {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
        {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
    // The tables fill 16 + 16 + 216 = 248 entries; the last eight stay black from this.
    std::memset(out, 0, 256 * 3);
    std::memcpy(out, ega, sizeof ega);
    for (int i = 0; i < 16; ++i)
        out[16 + i][0] = out[16 + i][1] = out[16 + i][2] = greys[i];
    // Run 1, hue 4 lands at 32 + 24 + 4 = 60, and its indices {4, 0, 4} give the levels 63, 31,
    // 63.
    for (int run = 0; run < 9; ++run)
        for (int hue = 0; hue < 24; ++hue)
            for (int c = 0; c < 3; ++c)
                out[32 + run * 24 + hue][c] = runs[run][hues[hue][c]];
}

void set_video_mode(int16_t mode) {
    trace("mode %d", mode & 0xFF);
    pc.mode = static_cast<uint8_t>(mode);
    // Other modes leave the page and the DAC as they were.
    if (pc.mode == mode_graphics) {
        std::memset(pc.video, 0, sizeof pc.video);
        vga_default_palette(pc.dac);
    }
}

void wait_vertical_retrace() {
    advance_clock_to(next_retrace_after(pc.now_us));
    trace("retrace");
}

void set_dac_entry(int16_t index, int16_t red, int16_t green, int16_t blue) {
    const uint8_t i = static_cast<uint8_t>(index);
    const uint8_t r = static_cast<uint8_t>(red), g = static_cast<uint8_t>(green),
                  b = static_cast<uint8_t>(blue);
    // The trace shows the levels before masking: 64 is written as 64 but stored as 0.
    trace("dac %u %u %u %u", i, r, g, b);
    // The DAC keeps the low six bits of each level.
    pc.dac[i][0] = r & 63;
    pc.dac[i][1] = g & 63;
    pc.dac[i][2] = b & 63;
}

void get_dac_entry(int16_t index, int16_t& red, int16_t& green, int16_t& blue) {
    const uint8_t i = static_cast<uint8_t>(index);
    red = pc.dac[i][0];
    green = pc.dac[i][1];
    blue = pc.dac[i][2];
}

int16_t key_pressed() {
    // Polling first lets a key the host delivers now count in this answer.
    poll_host();
    return (pc.scan_pending || pc.key_count > 0) ? 1 : 0;
}

int16_t read_key() {
    // Like the BIOS, wait until a key is there; the clock goes on while nothing arrives.
    while (!key_pressed())
        advance_clock_to(pc.now_us + 1000);
    uint8_t code;
    if (pc.scan_pending) {
        pc.scan_pending = false;
        code = pc.pending_scan;
    } else {
        const Keystroke key = pc.keys[pc.key_head];
        pc.key_head = (pc.key_head + 1) % key_buffer_size;
        --pc.key_count;
        code = key.character;
        // A key without a character takes two reads: 0 now, then its scan code, which goes ahead
        // of any queued key.
        if (code == 0) {
            pc.scan_pending = true;
            pc.pending_scan = key.scan;
        }
    }
    trace("key %u", code);
    return code;
}

void delay_ms(uint16_t n) {
    trace("delay %u", n);
    advance_clock_to(pc.now_us + uint64_t{n} * 1000);
}

void seed_random() {
    // The same starting clock and the same virtual time give the same seed; only the low 16 bits
    // count, so 65540 seconds seeds 4.
    const uint32_t seconds = pc.clock_seconds + static_cast<uint32_t>(pc.now_us / 1000000);
    const uint16_t seed = static_cast<uint16_t>(seconds);
    trace("seed %u", seed);
    pc.random_state = seed;
}

int16_t random_scaled(int16_t n) {
    // The classic C library generator, so every host draws the same numbers.
    pc.random_state = pc.random_state * 1103515245u + 12345u;
    const int32_t r = static_cast<int32_t>((pc.random_state >> 16) & 0x7FFF);
    // r is 0 to 32767, so a positive n gives 0 to n - 1: with n = 6, r = 16384 gives 3. The
    // product fits in 32 bits for any n.
    return static_cast<int16_t>(r * n / 32768);
}

void print_line(const char* text) {
    trace("print %s", text);
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void trace_exit(int status) {
    trace("exit %d", status);
    if (pc.trace) std::fflush(pc.trace);
}

void end_process(int16_t status) {
    // The host goes first, so that the exit line follows anything it traces while ending.
    if (pc.host) pc.host->on_end(status);
    trace_exit(status);
    std::exit(status);
}

uint8_t* allocate_block(std::size_t size) {
    if (pc.fail_allocation) {
        // The flag fails one allocation only, then clears itself.
        pc.fail_allocation = false;
        return nullptr;
    }
    return static_cast<uint8_t*>(std::malloc(size));
}

void release_block(uint8_t* block) {
    std::free(block);
}
