// The machine's data folder: the game opens its files by bare name, as it did from the DOS
// working directory; the host decides which folder that is.
#include <string>

#include "display/display.h"

namespace {

std::string data_folder;  // empty: the current folder

}  // namespace

void set_data_folder(const char* folder) {
    data_folder = folder ? folder : "";
}

std::FILE* open_data_file(const char* name) {
    if (data_folder.empty() || name[0] == '/') return std::fopen(name, "rb");
    std::string path = data_folder;
    if (path.back() != '/') path += '/';
    path += name;
    return std::fopen(path.c_str(), "rb");
}
