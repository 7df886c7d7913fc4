// manafall-sample-config FILE: writes the sample config file, which the build installs.
#include <cstdio>

#include "host/config/config.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: manafall-sample-config FILE\n", stderr);
        return 2;
    }
    const std::string text = sample_config();
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size() ||
        std::fclose(file) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
