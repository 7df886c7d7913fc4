// Reading a key file for --keys-file.
#include <cstring>
#include <string>
#include <string_view>

#include "files/files.h"
#include "host/keys/keys.h"

std::string read_key_file(const std::string& path, KeyFile& out) {
    const std::string cannot = "cannot read key file " + path + ": ";
    // A pipe or a device is refused rather than waited on.
    const FileRead file = read_regular_file(path, 0, max_key_file_bytes, Longer::refuse);
    if (file.failure == FileRead::Failure::not_regular) return cannot + "not a regular file";
    if (file.failure == FileRead::Failure::too_long)
        return cannot + "larger than 64 MiB, so not a key file";
    if (file.failure != FileRead::Failure::none) return cannot + std::strerror(file.error);
    // The bytes as the characters they are, without a copy.
    const std::string_view text(reinterpret_cast<const char*>(file.bytes.data()),
                                file.bytes.size());
    return parse_key_file(text, path, out);
}
