// The window host on an X server of the test's own (Xvfb): the shell steps that start the
// server, run the game in it and wait on the game and its window's title.
#pragma once

#include <string>

#include "tests/support/files.h"

// A shell script's start: into dir, with an X server of its own ($xvfb) as $DISPLAY. Given no
// display number, Xvfb takes a free one and writes it to fd 3, so runs at the same time (other
// tests, other clones) never share a server; the server goes when the script ends.
std::string with_own_display(const std::string& dir);

// The game's command, stopped if it outlives any sensible run; the window is remembered in the
// test's folder.
extern const std::string windowed_game;

// Waits for the game ($game, a process id) to write a --snapshot-at file: its window is up and
// the run is under way, so the keys typed now reach it and the outputs it ends with are open.
std::string wait_for(const std::string& file);

// Waits until a window's title matches the pattern in $title (the polls give up after 60 s,
// saying "the title was never ...", so a slow machine fails only if the title never changes).
extern const std::string until_title;

// The game in a display of its own in dir, the shell's `before` ahead of its command (making
// files, setting variables) and options after it: once its window is up, F12, then the title
// waited for until it matches title (a pattern) and until it is "Manafall" again, then a quit
// from the menu. "never" in the output: a title that never showed.
RunResult f12_in_own_display(const std::string& dir, const std::string& before,
                             const std::string& options, const std::string& title);
