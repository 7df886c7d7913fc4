// Files and commands for the tests: a fresh folder per test, whole files as bytes, text or
// lines, the names in a folder, running a shell command or the manafall binary, and recorded
// keystrokes compared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/keys/keys.h"

// A fresh folder for this test's files (removed and made again).
std::string test_dir(const std::string& name);
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_file(const std::string& path);
void write_text(const std::string& path, const std::string& text);
// The whole file as it is, line breaks and all; empty when it cannot be read.
std::string read_text(const std::string& path);
// The lines of a text file, without their line breaks.
std::vector<std::string> read_lines(const std::string& path);
// The names of the entries directly in a folder, sorted.
std::vector<std::string> files_in(const std::string& dir);

struct RunResult {
    int status;
    std::string output;  // standard output and standard error
};
// Runs a shell command; output holds its standard output and standard error.
RunResult run_command(const std::string& command);
// Runs the manafall binary with these arguments in the folder dir; environment is a prefix
// of VARIABLE=value assignments (or `env -u VARIABLE`) for the command.
RunResult run_manafall(const std::string& dir, const std::string& arguments,
                       const std::string& environment = "");

// The same keystrokes at the same times, in the same order.
bool same_keys(const std::vector<TimedKey>& a, const std::vector<TimedKey>& b);
