// The --keys list and key files on any text: either an error or keys in time order.
#include <string_view>

#include "host/keys/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<TimedKey> keys;
    if (parse_key_list(text, keys).empty())
        for (size_t i = 1; i < keys.size(); ++i)
            if (keys[i].at_us < keys[i - 1].at_us) __builtin_trap();
    KeyFile file;
    if (parse_key_file(text, "fuzz.keys", file).empty())
        for (const TimedKey& key : file.keys)
            if (!key_name(key.key).empty() && key.key.character == 0 && key.key.scan == 0)
                __builtin_trap();
    return 0;
}
