// Files on disk as the game, its hosts and the data tool use them: a regular file read without
// ever waiting on a pipe or a device, and outputs written beside their place and renamed onto
// it, so that each appears complete or not at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Reading (read.cpp)

// What a read of a file gave.
struct FileRead {
    enum class Failure {
        none,
        open,         // it could not be opened: error says why
        not_regular,  // a folder, a pipe or a device: kind says which (a socket fails to open)
        too_long,     // more than the limit, and the caller refused it: nothing was read
        read,         // it was opened and then could not be read: error says why
    };
    Failure failure = Failure::none;
    int error = 0;               // errno of the open or read that failed
    const char* kind = nullptr;  // not_regular: as not_a_file names it
    uint64_t size = 0;           // the whole file's, once it is open
    // Up to the limit from the offset on; fewer where the file ends first, or shrank while it
    // was read.
    std::vector<uint8_t> bytes;
};

// What to do with a file that goes on beyond the offset and the limit.
enum class Longer { read_the_start, refuse };

// Reads the regular file at path: `limit` bytes from `offset` on, or fewer where it ends.
// Anything else is refused before a byte is read, and at once: a pipe would wait for a writer
// for ever, and a device or a folder never ends.
FileRead read_regular_file(const std::string& path, uint64_t offset, std::size_t limit,
                           Longer longer);

// What is at path when it is there and not a regular file: "a folder", "a pipe", "a socket",
// "a device" or "not a plain file"; null for a regular file, or for nothing at all.
const char* not_a_file(const std::string& path);

// ---------------------------------------------------------------------------------------------
// Writing (beside.cpp)

// Opens a temporary file beside path for writing (fopen's mode), to be renamed onto it when
// complete, with the permissions a new file gets; its name goes to temp. A path that is a
// device or a pipe is opened as it is, with temp empty. Null with errno set (EISDIR when path
// is a folder) when it cannot, and nothing is left behind.
std::FILE* open_beside(const std::string& path, const char* mode, std::string& temp);
// Renames the complete temporary file onto path (nothing to do when temp is empty). False with
// errno set when it cannot.
bool put_in_place(const std::string& temp, const std::string& path);
