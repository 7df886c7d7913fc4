// The config file as text: `name = value` lines, read only from a regular file of sensible size,
// so that a pipe, a device or a link to one can never hold up the start.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/files.h"
#include "host/config/config.h"
#include "host/text/text.h"

namespace {

// Far more than any settings need; a longer key list belongs in a key file.
constexpr std::size_t max_config_bytes = 1 << 20;

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A value in double or single quotes stands for what is between them.
std::string unquoted(std::string_view value) {
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

// A byte that has no place in a line of text; a NUL would cut a value short where it is used.
bool control(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u < 32 && u != '\t') || u == 127;
}

// The settings of text, a config file's, appended; returns the fault, or empty.
std::string parse_config_text(std::string_view text, const std::string& path,
                              std::vector<ConfigSetting>& settings) {
    // Some editors begin a UTF-8 file with a byte order mark.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return check_lines(text, path, [&](std::string_view line, std::size_t number) -> std::string {
        if (std::any_of(line.begin(), line.end(), control))
            return in_quotes(line) + " holds a control character; a config file is text";
        line = trimmed(line);
        if (line.empty() || line[0] == '#' || line[0] == ';') return {};
        if (line[0] == '[')
            return in_quotes(line) + " starts a section; there are none, only name = value lines";
        const std::size_t equals = line.find('=');
        const std::string_view name = trimmed(line.substr(0, equals));
        if (equals == std::string_view::npos || name.empty())
            return in_quotes(line) + " is not name = value";
        settings.push_back({number, std::string(name), unquoted(trimmed(line.substr(equals + 1)))});
        return {};
    });
}

}  // namespace

ConfigRead read_config_file(const std::string& path, std::vector<ConfigSetting>& settings,
                            std::string& message) {
    const FileRead file = read_regular_file(path, 0, max_config_bytes, Longer::refuse);
    const std::string cannot = "cannot read config file " + path + ": ";
    switch (file.failure) {
        case FileRead::Failure::none:
            break;
        case FileRead::Failure::open:
            message = cannot + std::strerror(file.error);
            return file.error == ENOENT || file.error == ENOTDIR ? ConfigRead::missing
                                                                 : ConfigRead::unreadable;
        case FileRead::Failure::not_regular:
            message = cannot + file.kind + ", not a regular file";
            return ConfigRead::unreadable;
        case FileRead::Failure::too_long:
            message = cannot + "larger than 1 MiB, so not a config file";
            return ConfigRead::unreadable;
        case FileRead::Failure::read:
            message = cannot + std::strerror(file.error);
            return ConfigRead::unreadable;
    }
    const std::string_view text(reinterpret_cast<const char*>(file.bytes.data()),
                                file.bytes.size());
    message = parse_config_text(text, path, settings);
    return message.empty() ? ConfigRead::read : ConfigRead::faulty;
}
