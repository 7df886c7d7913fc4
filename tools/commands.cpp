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
    FileRead file = read_regular_file(utf8_of(path), 0, limit, longer);
    if (file.failure == FileRead::Failure::open)
        throw Fault(utf8_of(path) + ": cannot open (" + std::strerror(file.error) + ")");
    if (file.failure == FileRead::Failure::not_regular)
        throw Fault(utf8_of(path) + ": " + file.kind + ", not a file of game data");
    if (file.failure == FileRead::Failure::read)
        throw Fault(utf8_of(path) + ": cannot read (" + std::strerror(file.error) + ")");
    return file;
}

std::string as_text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// "40000 (100 records of 400 bytes)": what the game reads of a data file.
std::string reads(const Item& item) {
    return std::to_string(item.data_bytes) + " (" + item.layout + ")";
}

// What the game reads of a data file: its first records. A longer file is read as the game
// reads it, and notes says how much of it is ignored.
std::vector<uint8_t> read_data(const Item& item, const fs::path& path,
                               std::vector<std::string>& notes) {
    FileRead start = read_start(path, item.data_bytes, Longer::read_the_start);
    if (start.bytes.size() < item.data_bytes)
        throw Fault(utf8_of(path) + ": too short, " + std::to_string(start.bytes.size()) +
                    " bytes; the game reads " + reads(item));
    if (start.size > item.data_bytes)
        notes.push_back(utf8_of(path) + ": " + std::to_string(start.size) +
                        " bytes; the game reads the first " + reads(item) +
                        " and ignores the other " + std::to_string(start.size - item.data_bytes));
    return std::move(start.bytes);
}

std::string read_source_text(const Item& item, const fs::path& path) {
    const FileRead start = read_start(path, source_limit, Longer::refuse);
    if (start.size > source_limit)
        throw Fault(utf8_of(path) + ": " + std::to_string(start.size) +
                    " bytes, far more than any " + (item.form == Form::sheet ? "sheet" : "map") +
                    " of the game; not a source of its data");
    return as_text(start.bytes);
}

// A source file as the bytes of its data file. A sheet must be in the game's palette: its
// pixels are palette indices, and any other palette would show them in other colours.
std::vector<uint8_t> read_source(const Item& item, const fs::path& path, const std::string& text) {
    if (item.form == Form::map) return decode_tiled_map(text, utf8_of(path));
    Sheet sheet = decode_sheet(std::vector<uint8_t>(text.begin(), text.end()), utf8_of(path));
    const std::vector<std::string> palette =
        check_sheet_palette(item, sheet.palette, utf8_of(path));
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

void pack(const fs::path& sources, const fs::path& out) {
    require_name(sources, "the sources");
    require_name(out, "the data files");
    std::vector<Output> files;
    std::vector<fs::path> inputs;
    for (const Item& item : items) {
        const fs::path path = sources / item.source_name;
        const std::vector<uint8_t> bytes = read_source(item, path, read_source_text(item, path));
        files.push_back({item.data_name, as_text(bytes)});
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
    for (const Item& item : items) {
        const fs::path path = dir / item.data_name;
        const std::vector<uint8_t> bytes = read_data(item, path, notes);
        const std::string source = item.form == Form::map
                                       ? encode_tiled_map(bytes)
                                       : as_text(encode_sheet(bytes, item.palette()));
        files.push_back({item.source_name, source});
        inputs.push_back(path);
    }
    write_outputs(out, files, inputs);
    return notes;
}

// Each file is checked on its own, so one file's fault never hides another's.
CheckReport check(const fs::path& dir) {
    require_name(dir, "the sources or data files");
    CheckReport report;
    if (!fs::is_directory(dir)) throw Fault(utf8_of(dir) + ": not a folder");
    for (const Item& item : items)
        for (const bool source : {true, false}) {
            const fs::path path = dir / (source ? item.source_name : item.data_name);
            std::error_code error;
            if (fs::symlink_status(path, error).type() == fs::file_type::not_found) continue;
            const std::string name = utf8_of(path);
            report.checked.push_back(name);
            try {
                if (!source) {
                    append(report.faults,
                           item.form == Form::map
                               ? check_map(read_data(item, path, report.notes), name)
                               : check_records(item, read_data(item, path, report.notes), name,
                                               false));
                    continue;
                }
                const std::string text = read_source_text(item, path);
                append(report.faults,
                       item.form == Form::map
                           ? check_tiled_map(text, name, report.notes)
                           : check_records(item, read_source(item, path, text), name, true));
            } catch (const Fault& fault) {
                report.faults.push_back(fault.what());
            } catch (const std::exception& e) {
                // Not one of the faults foreseen; still one line, with its file.
                report.faults.push_back(name + ": " + e.what());
            }
        }
    if (report.checked.empty()) {
        std::string sources, data_files;
        for (const Item& item : items) {
            sources += std::string(item.source_name) + ", ";
            data_files += (data_files.empty() ? "" : ", ") + std::string(item.data_name);
        }
        throw Fault(utf8_of(dir) + ": no game data here (" + sources + "or " + data_files + ")");
    }
    return report;
}

}  // namespace data
