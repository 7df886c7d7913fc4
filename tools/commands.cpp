// pack, unpack and check on folders. Every input is read and converted in memory first, so a
// fault anywhere leaves the output folder untouched.
#include <cstring>
#include <utility>

#include "files/files.h"
#include "tools/data.h"

namespace data {

namespace fs = std::filesystem;

namespace {

// No sheet or map of the game comes near this; a bigger source is some other file.
constexpr std::size_t source_limit = 16 << 20;

// The first `limit` bytes of a regular file, and the whole file's size; Longer::refuse reads
// nothing of a file that goes on beyond them. Anything else is refused before a byte is read.
FileRead read_start(const fs::path& path, std::size_t limit, Longer longer) {
    FileRead file = read_regular_file(path.string(), 0, limit, longer);
    if (file.failure == FileRead::Failure::open)
        throw Fault(path.string() + ": cannot open (" + std::strerror(file.error) + ")");
    if (file.failure == FileRead::Failure::not_regular)
        throw Fault(path.string() + ": " + file.kind + ", not a file of game data");
    if (file.failure == FileRead::Failure::read)
        throw Fault(path.string() + ": cannot read (" + std::strerror(file.error) + ")");
    return file;
}

std::string as_text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// "40000 (100 records of 400 bytes)": what the game reads of a data file.
std::string reads(Item item) {
    return std::to_string(data_bytes(item)) +
           (item == Item::maps ? " (one map of 64x64 cells)" : " (100 records of 400 bytes)");
}

// What the game reads of a data file: its first records. A longer file is read as the game
// reads it, and notes says how much of it is ignored.
std::vector<uint8_t> read_data(Item item, const fs::path& path, std::vector<std::string>& notes) {
    FileRead start = read_start(path, data_bytes(item), Longer::read_the_start);
    if (start.bytes.size() < data_bytes(item))
        throw Fault(path.string() + ": too short, " + std::to_string(start.bytes.size()) +
                    " bytes; the game reads " + reads(item));
    if (start.size > data_bytes(item))
        notes.push_back(path.string() + ": " + std::to_string(start.size) +
                        " bytes; the game reads the first " + reads(item) +
                        " and ignores the other " + std::to_string(start.size - data_bytes(item)));
    return std::move(start.bytes);
}

std::string read_source_text(const fs::path& path) {
    const FileRead start = read_start(path, source_limit, Longer::refuse);
    if (start.size > source_limit)
        throw Fault(path.string() + ": " + std::to_string(start.size) +
                    " bytes, far more than any " + (path.extension() == ".png" ? "sheet" : "map") +
                    " of the game; not a source of its data");
    return as_text(start.bytes);
}

// A source file as the bytes of its data file. A sheet must be in the game's palette: its
// pixels are palette indices, and any other palette would show them in other colours.
std::vector<uint8_t> read_source(Item item, const fs::path& path, const std::string& text) {
    if (item == Item::maps) return decode_tiled_map(text, path.string());
    Sheet sheet = decode_sheet(std::vector<uint8_t>(text.begin(), text.end()), path.string());
    const std::vector<std::string> palette =
        check_sheet_palette(item, sheet.palette, path.string());
    if (!palette.empty()) throw Fault(palette.front());
    return std::move(sheet.records);
}

// An empty name would stand for files of bare names in whatever folder the tool runs in.
void require_name(const fs::path& dir, const char* holding) {
    if (dir.empty())
        throw Fault(std::string("an empty folder name for ") + holding +
                    "; give its path (. for the current folder)");
}

void append(std::vector<std::string>& to, const std::vector<std::string>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

const char* data_name(Item item) {
    switch (item) {
        case Item::menu:
            return "menu.dat";
        case Item::tile:
            return "tile.dat";
        case Item::maps:
            break;
    }
    return "maps.dat";
}

const char* source_name(Item item) {
    switch (item) {
        case Item::menu:
            return "menu.png";
        case Item::tile:
            return "tile.png";
        case Item::maps:
            break;
    }
    return "maps.json";
}

std::size_t data_bytes(Item item) {
    return item == Item::maps ? map_file_bytes : tile_file_bytes;
}

const Palette& sheet_palette(Item item) {
    return item == Item::menu ? title_palette() : explorer_palette();
}

void pack(const fs::path& sources, const fs::path& out) {
    require_name(sources, "the sources");
    require_name(out, "the data files");
    std::vector<Output> files;
    std::vector<fs::path> inputs;
    for (Item item : all_items) {
        const fs::path path = sources / source_name(item);
        const std::vector<uint8_t> bytes = read_source(item, path, read_source_text(path));
        files.push_back({data_name(item), as_text(bytes)});
        inputs.push_back(path);
    }
    write_outputs(out, files, inputs);
}

std::vector<std::string> unpack(const fs::path& dir, const fs::path& out) {
    require_name(dir, "the data files");
    require_name(out, "the sources");
    std::vector<std::string> notes;
    std::vector<Output> files;
    std::vector<fs::path> inputs;
    for (Item item : all_items) {
        const fs::path path = dir / data_name(item);
        const std::vector<uint8_t> bytes = read_data(item, path, notes);
        const std::string source = item == Item::maps
                                       ? encode_tiled_map(bytes)
                                       : as_text(encode_sheet(bytes, sheet_palette(item)));
        files.push_back({source_name(item), source});
        inputs.push_back(path);
    }
    write_outputs(out, files, inputs);
    return notes;
}

// Each file is checked on its own, so one file's fault never hides another's.
CheckReport check(const fs::path& dir) {
    require_name(dir, "the sources or data files");
    CheckReport report;
    if (!fs::is_directory(dir)) throw Fault(dir.string() + ": not a folder");
    for (Item item : all_items)
        for (const bool source : {true, false}) {
            const fs::path path = dir / (source ? source_name(item) : data_name(item));
            std::error_code error;
            if (fs::symlink_status(path, error).type() == fs::file_type::not_found) continue;
            const std::string name = path.string();
            report.checked.push_back(name);
            try {
                if (!source) {
                    append(report.faults,
                           item == Item::maps
                               ? check_map(read_data(item, path, report.notes), name)
                               : check_records(item, read_data(item, path, report.notes), name,
                                               false));
                    continue;
                }
                const std::string text = read_source_text(path);
                append(report.faults,
                       item == Item::maps
                           ? check_tiled_map(text, name, report.notes)
                           : check_records(item, read_source(item, path, text), name, true));
            } catch (const Fault& fault) {
                report.faults.push_back(fault.what());
            } catch (const std::exception& e) {
                // Not one of the faults foreseen; still one line, with its file.
                report.faults.push_back(name + ": " + e.what());
            }
        }
    if (report.checked.empty())
        throw Fault(dir.string() +
                    ": no game data here (menu.png, tile.png, maps.json, or menu.dat, tile.dat, "
                    "maps.dat)");
    return report;
}

}  // namespace data
