// The names of temporary files, the same on every system.
#include <cstring>
#include <iterator>

#include "files/files.h"

bool is_temporary_name(const char* name) {
    const std::size_t prefix = std::size(temporary_prefix) - 1;
    if (std::strncmp(name, temporary_prefix, prefix) != 0 || std::strlen(name) != prefix + 6)
        return false;
    for (const char* c = name + prefix; *c; ++c)
        if (!(('0' <= *c && *c <= '9') || ('A' <= *c && *c <= 'Z') || ('a' <= *c && *c <= 'z')))
            return false;
    return true;
}
