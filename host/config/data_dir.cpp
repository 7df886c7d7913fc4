// Finding the folder of the game's data files: the game opens them by bare name, as it did
// from its DOS working directory, but an installed game is started from anywhere.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "files/files.h"
#include "host/config/config.h"
#include "host/config/system.h"

namespace fs = std::filesystem;

namespace {

// The folder that stands for the current one in what find_data_dir returns.
const std::string current_folder = ".";

bool holds(const std::string& folder, const char* name) {
    std::error_code error;
    return fs::is_regular_file(path_of(folder) / name, error);
}

bool is_current_folder(const std::string& folder) {
    std::error_code error;
    return folder == current_folder ||
           fs::equivalent(path_of(folder), fs::current_path(error), error);
}

// What keeps the game from a data file's records, in one note that names the file and what the
// player goes without; empty when every record the game reads is there. The game itself skips
// such a file, or the records past its end, in silence.
std::string fault_of(const DataFile& file, const std::string& folder, const std::string& where) {
    const std::string path = utf8_of(path_of(folder) / file.name);
    const std::string it = std::string(file.name) + " in " + where;
    const std::string so = std::string(": ") + file.missing;
    // Told by its kind: a socket does not even open, for a reason that names no socket.
    if (const char* kind = not_a_file(path))
        return it + " is " + kind + ", not a regular file" + so;
    const FileRead read = read_regular_file(path, 0, 1, Longer::read_the_start);
    switch (read.failure) {
        case FileRead::Failure::none:
        case FileRead::Failure::too_long:  // never with read_the_start
            break;
        case FileRead::Failure::open:
            if (read.error == ENOENT || read.error == ENOTDIR) return "no " + it + so;
            return "cannot read " + it + ": " + std::strerror(read.error) + so;
        case FileRead::Failure::read:
            return "cannot read " + it + ": " + std::strerror(read.error) + so;
        case FileRead::Failure::not_regular:
            return it + " is " + read.kind + ", not a regular file" + so;
    }
    const uint64_t wanted = file.record_bytes * file.records;
    if (read.size >= wanted) return {};
    if (read.size == 0) return it + " is empty" + so;
    const std::string short_of = it + " is " + std::to_string(read.size) +
                                 " bytes where the game reads " + std::to_string(wanted);
    // Only the tile files have more than one record, each a picture.
    const uint64_t whole = read.size / file.record_bytes;
    if (whole == 0) return short_of + so;
    return short_of + ": only its first " + std::to_string(whole) + " of " +
           std::to_string(file.records) + " pictures are loaded";
}

}  // namespace

std::string refuse_data_dir(const std::string& given) {
    std::error_code error;
    const fs::file_status status = fs::status(path_of(given), error);
    const std::string at = "--data " + given + ": ";
    if (error && error != std::errc::no_such_file_or_directory &&
        error != std::errc::not_a_directory)
        return at + error.message();
    if (!fs::exists(status)) return at + "no such folder";
    if (!fs::is_directory(status)) return at + "is not a folder";
    // A mistyped folder would otherwise start an empty game.
    for (const DataFile& file : data_files)
        if (holds(given, file.name)) return {};
    return at + "holds none of menu.dat, tile.dat, maps.dat";
}

// Returns --data as given, the absolute folder where the files were found beside the binary,
// or "." for the current folder.
std::string find_data_dir(const std::string& given, std::vector<std::string>& notes) {
    std::string folder = given;
    if (folder.empty())
        for (const std::string& place : data_folders())
            if (holds(place, "menu.dat")) {
                folder = place;
                break;
            }
    if (folder.empty()) folder = current_folder;

    const bool current = is_current_folder(folder);
    if (!current) notes.push_back("game data from " + folder);
    const std::string where = current ? "the current folder" : folder;
    for (const DataFile& file : data_files)
        if (std::string fault = fault_of(file, folder, where); !fault.empty())
            notes.push_back(std::move(fault));
    return folder;
}
