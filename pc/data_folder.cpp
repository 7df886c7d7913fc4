// The machine's data folder: the game opens its files by bare name, as it did from the DOS
// working directory; the host decides which folder that is.
#include <algorithm>
#include <cstdint>
#include <string>

#include "files/files.h"
#include "pc/pc.h"

namespace {

std::string data_folder;  // empty: the current folder

}  // namespace

void set_data_folder(const char* folder) {
    data_folder = folder ? folder : "";
}

bool read_data_file(const char* name, uint64_t offset, uint8_t* destination, std::size_t size) {
    std::string path;
    if (data_folder.empty() || name[0] == '/') {
        path = name;
    } else {
        path = data_folder;
        if (path.back() != '/') path += '/';
        path += name;
    }
    // Only a regular file is a data file: a pipe would wait for a writer for ever, and a
    // device or a folder never ends. Only the bytes asked for are read: a data file may be far
    // longer than the game needs.
    const FileRead file = read_regular_file(path, offset, size, Longer::read_the_start);
    if (file.failure != FileRead::Failure::none || file.bytes.size() != size) return false;
    std::copy(file.bytes.begin(), file.bytes.end(), destination);
    return true;
}
