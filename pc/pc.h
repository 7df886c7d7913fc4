// The virtual PC the game runs on, nothing more: the VGA's video window and DAC, the retrace
// clock, the BIOS keyboard buffer, the delay, the C library's random source, the text console,
// the process end, the trace of all of it, and the data folder the game's files are read from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------------------------------------
// The virtual PC

// What a host does for the virtual PC. The platform calls it only inside its waiting and
// polling services; the game never calls a host.
class PcHost {
  public:
    virtual ~PcHost() = default;
    // Virtual time is about to move from pc.now_us to until_us. The host paces the wait,
    // delivers the keystrokes that arrive by then, or ends the run instead (it then never
    // returns).
    virtual void on_wait(uint64_t until_us) = 0;
    // The game looks at the keyboard: deliver the keystrokes that have arrived by now.
    virtual void on_poll() = 0;
    // The process ends with this status: write what is owed and leave. Never returns. The
    // trace's last event is the status the process ends with, which the host knows only once
    // its outputs are written: it writes it (trace_exit) before it closes the trace.
    [[noreturn]] virtual void on_end(int status) = 0;
};

struct Keystroke {
    uint8_t character;
    uint8_t scan;
};

// The keys the game knows, as the BIOS puts them in its buffer (character, scan code), and the
// codes read_key gives for them: the character, or after the 0 of an extended key its scan.
constexpr Keystroke keystroke_enter{13, 28}, keystroke_space{32, 57}, keystroke_esc{27, 1},
    keystroke_up{0, 72}, keystroke_down{0, 80}, keystroke_left{0, 75}, keystroke_right{0, 77};
constexpr int16_t key_code(Keystroke k) {
    return k.character ? k.character : k.scan;
}
constexpr int16_t key_enter = key_code(keystroke_enter), key_space = key_code(keystroke_space),
                  key_up = key_code(keystroke_up), key_down = key_code(keystroke_down),
                  key_left = key_code(keystroke_left), key_right = key_code(keystroke_right);

// The visible page of mode 13h: 320x200, one byte a pixel, at the start of the video window.
constexpr int page_width = 320;
constexpr int page_height = 200;
constexpr int page_bytes = page_width * page_height;

constexpr int key_buffer_size = 15;
constexpr uint8_t mode_text = 0x03;
constexpr uint8_t mode_graphics = 0x13;

struct VirtualPc {
    uint8_t video[65536];  // the window at A000h; the first 64000 bytes are the visible page
    uint8_t dac[256][3];   // levels 0..63
    uint8_t mode;

    Keystroke keys[key_buffer_size];  // the BIOS ring buffer
    int key_head;
    int key_count;
    bool scan_pending;  // an extended key gave its 0; the scan code comes next
    uint8_t pending_scan;

    uint64_t now_us;         // virtual time since the start of the run
    uint32_t clock_seconds;  // wall-clock seconds at the start of the run
    uint32_t random_state;

    bool fail_allocation;  // the next allocate_block fails, as on a machine without memory
    std::FILE* trace;      // where platform events are recorded, or null
    PcHost* host;
};

extern VirtualPc pc;

// Power on: text mode, video and DAC zero, empty keyboard, clock at 0, no trace.
void pc_reset(PcHost* host, uint32_t clock_seconds);
// A keystroke arrives; it is dropped when the buffer already holds 15. Returns whether it was kept.
bool pc_deliver_key(Keystroke key);
// The start of retrace k (k = 1, 2, ...) in virtual microseconds.
uint64_t retrace_start_us(uint64_t k);
// The first retrace start strictly after t.
uint64_t next_retrace_after(uint64_t t);
// The standard VGA default palette that mode 13h loads.
void vga_default_palette(uint8_t out[256][3]);
// A 6-bit DAC level as the 8-bit colour component a picture shows: (v << 2) | (v >> 4).
inline uint8_t shown_level(uint8_t v) {
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}

// ---------------------------------------------------------------------------------------------
// Platform services

void set_video_mode(int16_t mode);
void wait_vertical_retrace();
void set_dac_entry(int16_t index, int16_t red, int16_t green, int16_t blue);
void get_dac_entry(int16_t index, int16_t& red, int16_t& green, int16_t& blue);
int16_t key_pressed();
int16_t read_key();
void delay_ms(uint16_t n);
void seed_random();
int16_t random_scaled(int16_t n);
// One line on the text console.
void print_line(const char* text);
// Ends the process with this status.
[[noreturn]] void end_process(int16_t status);
// The trace's exit event: the process ends with this status.
void trace_exit(int status);
// Ordinary memory; null when the machine has none to give.
uint8_t* allocate_block(std::size_t size);
void release_block(uint8_t* block);

// ---------------------------------------------------------------------------------------------
// The data folder (data_folder.cpp)

// The folder that the game's data files are opened from: the machine's working directory as
// the game sees it. Empty or null is the current folder. A setting of the machine that
// pc_reset keeps.
void set_data_folder(const char* folder);
// Reads size bytes at offset of a data file (folder/name, or name as given when no folder is
// set or the name is absolute) into destination. False, with destination in any state, when
// the file cannot be opened, is not a regular file, or ends before those bytes do.
bool read_data_file(const char* name, uint64_t offset, uint8_t* destination, std::size_t size);
