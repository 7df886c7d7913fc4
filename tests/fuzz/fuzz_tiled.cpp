// The data tool's Tiled map reader on any text: a 64x64 map or a fault.
#include <exception>
#include <string>

#include "tools/data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const auto map = data::decode_tiled_map(
            std::string(reinterpret_cast<const char*>(data), size), "f.json");
        if (map.size() != 4096) __builtin_trap();
    } catch (const std::exception&) {
    }
    return 0;
}
