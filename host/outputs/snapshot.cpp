// Machine-state snapshots: an indexed PNG of the visible page, or the raw window and DAC.
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "files/files.h"
#include "host/frames/frames.h"
#include "host/outputs/outputs.h"

namespace {

bool ends_with_png(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".png";
}

// The DAC as it stands, in text mode too: a snapshot is the machine's state.
bool write_png(std::FILE* file, bool vanilla) {
    uint8_t colours[256][3];
    dac_colours(colours);
    return write_indexed_png(file, pc.video, colours, 1, 1, vanilla ? "vanilla" : nullptr);
}

// A write that fails is said by OutputFile::finish.
void write_raw(std::FILE* file) {
    std::fwrite(pc.video, 1, sizeof pc.video, file);
    std::fwrite(pc.dac, 1, sizeof pc.dac, file);
}

}  // namespace

std::string write_snapshot(const std::string& path, bool vanilla) {
    OutputFile out;
    if (!out.open(path)) return cannot_write("snapshot", path, errno);
    if (!ends_with_png(path))
        write_raw(out.file());
    else if (!write_png(out.file(), vanilla))
        return "cannot write snapshot " + path + ": the PNG encoder failed";
    if (!out.finish()) return cannot_write("snapshot", path, errno);
    return {};
}
