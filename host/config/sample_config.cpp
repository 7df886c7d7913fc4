// The sample config file, made from the table of options when the game is built, so that it
// names every option the config file takes, with its default, and a value that reads back.
#include "host/config/config.h"

namespace {

const char* const header =
    "# A sample config file for Manafall. Copy it to ~/.config/manafall/manafall.conf (or\n"
    "# $XDG_CONFIG_HOME/manafall/manafall.conf), or name it with --config FILE, and take the "
    "\"# \"\n"
    "# off a line to set that option. Each line is blank, a comment (# or ; first) or name = "
    "value,\n"
    "# the option --name with that value; an option the command line gives wins. A # after a\n"
    "# value is part of the value, so comments stand on lines of their own. See manafall(6).\n"
    "#\n"
    "# Where no default value can be written (none, or chosen at run time), the line shows an\n"
    "# example and the comment above it says the default.\n";

// Words as comment lines of at most 96 columns, broken at spaces.
std::string comment(const std::string& words) {
    constexpr std::size_t width = 96 - 2;
    std::string lines, line;
    std::size_t at = 0;
    while (at < words.size()) {
        std::size_t end = words.find(' ', at);
        if (end == std::string::npos) end = words.size();
        const std::string word = words.substr(at, end - at);
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines += "# " + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        at = end + 1;
    }
    return lines + "# " + line + "\n";
}

}  // namespace

std::string sample_config() {
    std::string text = header;
    for (const OptionRow& row : option_table()) {
        if (!row.config) continue;
        std::string words = row.hosts == for_window ? std::string("window: ") + row.help : row.help;
        words[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(words[0])));
        const std::string value = row.default_value, note = row.default_note;
        const std::string fallback = value.empty() && note.empty() ? "none" : "";
        // Appended in turn: g++ 12 warns falsely of overlapping copies (-Wrestrict, GCC bug
        // 105329) in chains of operator+ that it inlines with -O2 and up.
        std::string said = "Default: ";
        said += value;
        if (!value.empty() && !note.empty()) said += ' ';
        said += note;
        said += fallback;
        said += '.';
        text += '\n';
        text += comment(words + ".");
        text += comment(said);
        text += "# ";
        text += row.name;
        text += " = ";
        text += *row.example ? row.example : row.default_value;
        text += '\n';
    }
    return text;
}
