// The data tool's Tiled map reader and check on any text: a 64x64 map and faults of one line
// each, or one fault of one line.
#include <exception>
#include <string>

#include "tools/data.h"

namespace {

void one_line(const std::string& line) {
    if (line.find('\n') != std::string::npos) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        if (data::decode_tiled_map(text, "f.json").size() != 4096) __builtin_trap();
        std::vector<std::string> notes;
        for (const std::string& fault : data::check_tiled_map(text, "f.json", notes))
            one_line(fault);
        for (const std::string& note : notes)
            one_line(note);
    } catch (const data::Fault& fault) {
        one_line(fault.what());
    } catch (const std::exception&) {
    }
    return 0;
}
