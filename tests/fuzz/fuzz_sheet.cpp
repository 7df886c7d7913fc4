// The data tool's PNG sheet reader on any bytes: a sheet or a fault, quickly.
#include <exception>

#include "tools/data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const data::Sheet sheet =
            data::decode_sheet(std::vector<uint8_t>(data, data + size), "f.png");
        if (sheet.records.size() != 40000) __builtin_trap();
    } catch (const std::exception&) {
    }
    return 0;
}
