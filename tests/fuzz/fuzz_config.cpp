// The config file on any contents: an error message or options, never a crash.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "host/config/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // In $TMPDIR, which scripts/fuzz.sh points inside build-fuzz/.
    static const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                              ("manafall-fuzz-config-" + std::to_string(getpid()));
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    const char* args[] = {"manafall", "--config", path.c_str()};
    HostOptions options;
    std::string message;
    parse_host_options(3, const_cast<char**>(args), options, message);
    return 0;
}
