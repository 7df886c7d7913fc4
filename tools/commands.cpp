// pack, unpack and check on folders. Every input is read and converted in memory first, so a
// fault anywhere leaves the output folder untouched.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "tools/data.h"

namespace data {

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Fault(path.string() + ": cannot open (" + std::strerror(errno) + ")");
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    if (in.bad()) throw Fault(path.string() + ": cannot read (" + std::strerror(errno) + ")");
    return bytes;
}

using Output = std::pair<fs::path, std::string>;

// Each file goes in under a temporary name and is then renamed over the old one, so a reader
// never sees half a file.
void write_all(const fs::path& out, const std::vector<Output>& files) {
    std::error_code error;
    fs::create_directories(out, error);
    if (error) throw Fault(out.string() + ": cannot make the folder (" + error.message() + ")");
    for (const auto& [name, bytes] : files) {
        const fs::path path = out / name;
        fs::path temporary = path;
        temporary += ".part";
        {
            std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
            file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            file.close();
            if (!file) {
                fs::remove(temporary, error);
                throw Fault(path.string() + ": cannot write (" + std::strerror(errno) + ")");
            }
        }
        fs::rename(temporary, path, error);
        if (error) throw Fault(path.string() + ": cannot write (" + error.message() + ")");
    }
}

std::string as_text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A data file, its size checked.
std::vector<uint8_t> read_data(Item item, const fs::path& path) {
    std::vector<uint8_t> bytes = read_bytes(path);
    if (bytes.size() != data_bytes(item)) {
        const std::string holds = item == Item::maps ? "one map of 64x64 cells, 4096 bytes"
                                                     : "100 records of 400 bytes, 40000 bytes";
        throw Fault(path.string() + ": wrong file size, " + std::to_string(bytes.size()) +
                    " bytes; it holds " + holds);
    }
    return bytes;
}

// A source file as the bytes of its data file, and the sheet's palette.
std::vector<uint8_t> read_source(Item item, const fs::path& path, std::vector<Rgb>* palette) {
    const std::vector<uint8_t> bytes = read_bytes(path);
    if (item == Item::maps) return decode_tiled_map(as_text(bytes), path.string());
    Sheet sheet = decode_sheet(bytes, path.string());
    if (palette) *palette = std::move(sheet.palette);
    return std::move(sheet.records);
}

void append(std::vector<std::string>& to, const std::vector<std::string>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

std::vector<std::string> check_contents(Item item, const std::vector<uint8_t>& bytes,
                                        const std::string& name, bool sheet) {
    if (item == Item::maps) return check_map(bytes, name);
    return check_records(item, bytes, name, sheet);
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
    std::vector<Output> files;
    for (Item item : all_items) {
        const std::vector<uint8_t> bytes = read_source(item, sources / source_name(item), nullptr);
        files.emplace_back(data_name(item), as_text(bytes));
    }
    write_all(out, files);
}

void unpack(const fs::path& dir, const fs::path& out) {
    std::vector<Output> files;
    for (Item item : all_items) {
        const std::vector<uint8_t> bytes = read_data(item, dir / data_name(item));
        const std::string source = item == Item::maps
                                       ? encode_tiled_map(bytes)
                                       : as_text(encode_sheet(bytes, sheet_palette(item)));
        files.emplace_back(source_name(item), source);
    }
    write_all(out, files);
}

CheckReport check(const fs::path& dir) {
    CheckReport report;
    if (!fs::is_directory(dir)) throw Fault(dir.string() + ": not a folder");
    for (Item item : all_items)
        for (const bool source : {true, false}) {
            const fs::path path = dir / (source ? source_name(item) : data_name(item));
            if (!fs::exists(path)) continue;
            report.checked.push_back(path.string());
            try {
                std::vector<Rgb> palette;
                const std::vector<uint8_t> bytes =
                    source ? read_source(item, path, &palette) : read_data(item, path);
                if (source && item != Item::maps)
                    append(report.faults, check_sheet_palette(item, palette, path.string()));
                append(report.faults, check_contents(item, bytes, path.string(), source));
            } catch (const Fault& fault) {
                report.faults.push_back(fault.what());
            }
        }
    if (report.checked.empty())
        throw Fault(dir.string() +
                    ": no game data here (menu.png, tile.png, maps.json, or menu.dat, tile.dat, "
                    "maps.dat)");
    return report;
}

}  // namespace data
