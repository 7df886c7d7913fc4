/*
 * Moves test data between disk and memory, and compares recorded keystrokes. Paths arrive as
 * strings and go through path_of before most file calls, while names handed back go through
 * utf8_of. The text helpers are built on the byte helpers, so line breaks survive them; read_lines
 * opens its file in text mode instead.
 */
#include "tests/support/files.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "files/files.h"

// The folder depends on the name alone, so two tests that use the same name at once would delete
// each other's files.
std::string test_dir(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(MANAFALL_TEST_TMP) / path_of(name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return utf8_of(dir);
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path_of(path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened yields no characters, so the caller gets an empty vector, the same
// as for an empty file.
std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path_of(path), std::ios::binary);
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
    std::ifstream in(path_of(path));
    std::vector<std::string> lines;
    // A final line break adds no empty line: "a\nb\n" and "a\nb" both give two lines.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_of(dir)))
        names.push_back(utf8_of(entry.path().filename()));
    // Directory iteration has no specified order, so sorting makes the result comparable with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string in_dir(const std::string& dir, const std::string& name) {
    return utf8_of(path_of(dir) / name);
}

bool gunzip(const std::string& from, const std::string& to) {
    gzFile in = gzopen(from.c_str(), "rb");
    if (!in) return false;
    std::ofstream out(path_of(to), std::ios::binary);
    char chunk[1 << 16];
    int n = 0;
    // gzread returns 0 at the end of the data and a negative number on an error, so n tells the
    // two apart after the loop.
    while ((n = gzread(in, chunk, sizeof chunk)) > 0)
        out.write(chunk, n);
    const bool whole = n == 0 && gzclose(in) == Z_OK;
    return whole && out.good();
}

bool same_keys(const std::vector<TimedKey>& a, const std::vector<TimedKey>& b) {
    // Equal sizes must be settled first, since the loop indexes b by a's length.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].at_us != b[i].at_us || a[i].key.character != b[i].key.character ||
            a[i].key.scan != b[i].key.scan)
            return false;
    return true;
}
