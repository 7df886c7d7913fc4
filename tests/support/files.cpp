/*
 * Gives tests their fixture files and runs shell commands for them. Paths usually start from
 * test_dir, which empties its folder on each call; the text helpers go through the byte ones, so
 * line breaks stay untouched. run_manafall builds a command line and hands it to run_command,
 * which returns the merged output and exit status.
 */
#include "tests/support/files.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

std::string test_dir(const std::string& name) {
    // An absolute name would replace the base folder in this join, so names must be relative.
    const std::filesystem::path dir = std::filesystem::path(MANAFALL_TEST_TMP) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // An unopenable file gives an empty result, so read_text returns an empty string for it.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const std::string& path, const std::string& text) {
    write_file(path, {text.begin(), text.end()});
}

std::string read_text(const std::string& path) {
    const std::vector<uint8_t> bytes = read_file(path);
    return {bytes.begin(), bytes.end()};
}

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order; sorting lets tests compare the list directly.
    std::sort(names.begin(), names.end());
    return names;
}

RunResult run_command(const std::string& command) {
    RunResult result{-1, {}};
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char chunk[4096];
    // The output is read to its end before pclose, which waits for the child; a child blocked on a
    // full pipe would otherwise not finish.
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        result.output.append(chunk, n);
    const int status = pclose(pipe);
    // A shell ended by a signal has no exit code and reports -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

RunResult run_manafall(const std::string& dir, const std::string& arguments,
                       const std::string& environment) {
    // The config file of whoever runs the tests takes no part (a folder that is never made).
    return run_command("cd '" + dir +
                       "' && XDG_CONFIG_HOME='" MANAFALL_TEST_TMP "/no-user-config-folder' " +
                       environment + " '" MANAFALL_BINARY "' " + arguments);
}

bool same_keys(const std::vector<TimedKey>& a, const std::vector<TimedKey>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].at_us != b[i].at_us || a[i].key.character != b[i].key.character ||
            a[i].key.scan != b[i].key.scan)
            return false;
    return true;
}
