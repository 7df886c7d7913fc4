// The tool's outputs, written as the game writes its own: each through an OutputFile, to a
// temporary file beside the file its path leads to (links followed, that file's mode kept), and
// renamed onto it. The file each one replaces keeps a second name until all of them are in
// place, so that a failure part way puts the earlier ones back: all the outputs or none.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>

#include "files/files.h"
#include "tools/data.h"

namespace data {

namespace fs = std::filesystem;

namespace {

Fault cannot_write(const fs::path& path, int error) {
    return Fault(utf8_of(path) + ": cannot write (" + std::strerror(error) + "); nothing written");
}

// One output on its way to its place.
struct Placing {
    fs::path path;
    OutputPlace place;  // where path led before anything was written
    OutputFile file;
    std::string kept;  // the second name of the file it replaces, in that file's folder

    Placing() = default;
    Placing(const Placing&) = delete;
    Placing& operator=(const Placing&) = delete;
    ~Placing() {  // once the outputs are placed or put back, the second name goes
        drop_second_name(place, kept);
    }
};

}  // namespace

void write_outputs(const fs::path& out, const std::vector<Output>& files,
                   const std::vector<fs::path>& inputs) {
    std::error_code error;
    fs::create_directories(out, error);
    if (error) throw Fault(utf8_of(out) + ": cannot make the folder (" + error.message() + ")");
    // Something other than a file in the way stops everything before a byte is written.
    for (const Output& file : files) {
        const fs::path path = out / file.name;
        if (const char* kind = not_a_file(utf8_of(path)))
            throw Fault(utf8_of(path) + ": " + kind + " is in the way; nothing written");
    }
    // Through links, two outputs could be one file, or an output the file it is made from.
    std::vector<std::pair<FileIdentity, fs::path>> taken;
    for (const fs::path& input : inputs) {
        FileIdentity identity;
        if (identity_of(utf8_of(input), identity)) taken.emplace_back(identity, input);
    }

    const EndingHeld held;
    std::deque<Placing> placings;  // each removes its unfinished file when it goes
    for (const Output& file : files) {
        Placing& p = placings.emplace_back();
        p.path = out / file.name;
        if (!find_output_place(utf8_of(p.path), p.place)) throw cannot_write(p.path, errno);
        if (p.place.kind == OutputPlace::Kind::as_it_is)  // it took the name after the check
            throw Fault(utf8_of(p.path) +
                        ": something other than a file is in the way; nothing "
                        "written");
        for (const auto& [identity, path] : taken)
            if (identity == p.place.identity)
                throw Fault(utf8_of(p.path) + ": the same file as " + utf8_of(path) +
                            "; nothing written");
        taken.emplace_back(p.place.identity, p.path);
        if (!p.file.open(utf8_of(p.path))) throw cannot_write(p.path, errno);
        std::fwrite(file.bytes.data(), 1, file.bytes.size(), p.file.file());
    }
    for (Placing& p : placings)
        p.kept = keep_second_name(p.place);
    for (std::size_t i = 0; i < placings.size(); ++i) {
        if (placings[i].file.finish()) continue;
        const int why = errno;
        for (std::size_t j = i; j-- > 0;)
            put_back(placings[j].place, placings[j].kept);
        throw cannot_write(placings[i].path, why);
    }
}

}  // namespace data
