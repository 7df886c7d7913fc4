// Keys as text: the --keys list and the text of key files share one item syntax, [@MS:]KEY,
// and key_name writes a keystroke back in it.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "host/keys/keys.h"
#include "host/text/text.h"

namespace {

constexpr uint64_t max_key_ms = 1000000000;
constexpr uint64_t max_clock_seconds = 4294967295;

struct NamedKey {
    const char* name;
    Keystroke key;
};

constexpr NamedKey named_keys[] = {
    {"enter", keystroke_enter}, {"space", keystroke_space}, {"esc", keystroke_esc},
    {"up", keystroke_up},       {"down", keystroke_down},   {"left", keystroke_left},
    {"right", keystroke_right},
};

// One KEY; returns what is wrong with it, or empty.
std::string parse_key(std::string_view text, Keystroke& key) {
    if (text.size() == 1) {
        const unsigned char c = static_cast<unsigned char>(text[0]);
        if (c < 32 || c > 126) return "not a printable character";
        key = {c, scan_code_of(static_cast<char>(c))};
        return {};
    }
    if (text.size() > 1 && text[0] == '#') {
        uint64_t code = 0;
        if (!parse_decimal(text.substr(1), 255, code) || code < 1)
            return "a character code is #1 to #255";
        key = {static_cast<uint8_t>(code), 0};
        return {};
    }
    const auto same_letters = [](unsigned char a, char b) { return std::tolower(a) == b; };
    for (const NamedKey& named : named_keys)
        if (std::equal(text.begin(), text.end(), named.name, named.name + std::strlen(named.name),
                       same_letters)) {
            key = named.key;
            return {};
        }
    return "use enter, space, esc, up, down, left, right, one character or #N";
}

// One [@MS:]KEY item. at_ms is the time of the item before, and becomes this item's time.
// Returns what is wrong with the item, or empty.
std::string parse_item(std::string_view item, uint64_t& at_ms, Keystroke& key) {
    if (item.empty()) return "empty key (two commas in a row, or one at an end)";
    uint64_t ms = at_ms;
    // "@MS:KEY" moves the time on; a lone "@" is the key itself.
    if (item.size() > 1 && item[0] == '@') {
        const std::size_t colon = item.find(':');
        if (colon == std::string_view::npos ||
            !parse_decimal(item.substr(1, colon - 1), max_key_ms, ms))
            return "bad time in " + in_quotes(item) +
                   " (expected @MS:KEY, MS from 0 to 1000000000 in plain decimal)";
        item = item.substr(colon + 1);
        if (item.empty()) return "missing key after '@" + std::to_string(ms) + ":'";
    }
    if (std::string error = parse_key(item, key); !error.empty())
        return "bad key " + in_quotes(item) + " (" + error + ")";
    at_ms = ms;
    return {};
}

// The comma-separated items of text, appended to keys. Returns what is wrong, or empty.
std::string parse_items(std::string_view text, uint64_t& at_ms, std::vector<TimedKey>& keys) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string_view item = text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        Keystroke key{};
        if (std::string error = parse_item(item, at_ms, key); !error.empty()) return error;
        keys.push_back({at_ms * 1000, key});
        if (comma == std::string_view::npos) return {};
        start = comma + 1;
    }
}

// Room for the items of text (at most one per comma or line break) after the keys there are,
// so that a long key file is parsed into its one place without growing it step by step.
void make_room(std::vector<TimedKey>& keys, std::string_view text) {
    const auto separators =
        std::count_if(text.begin(), text.end(), [](char c) { return c == ',' || c == '\n'; });
    keys.reserve(keys.size() + static_cast<std::size_t>(separators) + 1);
}

// Keys arrive in time order; items at the same moment keep their order, those there before
// (keys[0, from)) first.
void keep_in_time_order(std::vector<TimedKey>& keys, std::size_t from) {
    const auto earlier = [](const TimedKey& a, const TimedKey& b) { return a.at_us < b.at_us; };
    const auto added = keys.begin() + static_cast<std::ptrdiff_t>(from);
    // A recorded file is in order already, and then needs no buffer the size of its keys.
    if (!std::is_sorted(added, keys.end(), earlier)) std::stable_sort(added, keys.end(), earlier);
    std::inplace_merge(keys.begin(), added, keys.end(), earlier);
}

// Whether a comment (the text after "# ") is a "clock N", "max-ms N" or "vanilla" directive:
// its first word says so. ok tells whether the rest is what it needs: one number, or nothing.
bool directive(std::string_view comment, std::string_view& word, uint64_t& value, bool& ok) {
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i < comment.size();) {
        if (comment[i] == ' ' || comment[i] == '\t') {
            ++i;
            continue;
        }
        const std::size_t end = std::min(comment.find_first_of(" \t", i), comment.size());
        words.push_back(comment.substr(i, end - i));
        i = end;
    }
    if (words.empty() || (words[0] != "clock" && words[0] != "max-ms" && words[0] != "vanilla"))
        return false;
    word = words[0];
    if (word == "vanilla")
        ok = words.size() == 1;
    else
        ok = words.size() == 2 &&
             parse_decimal(words[1], word == "clock" ? max_clock_seconds : max_key_ms, value);
    return true;
}

}  // namespace

uint8_t scan_code_of(char c) {
    static const char* rows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const uint8_t first[] = {2, 16, 30, 44};
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c == ' ') return 57;
    for (int row = 0; row < 4; ++row)
        if (const char* at = std::strchr(rows[row], lower); at && lower != '\0')
            return static_cast<uint8_t>(first[row] + (at - rows[row]));
    return 0;
}

std::string parse_key_list(std::string_view list, std::vector<TimedKey>& keys) {
    const std::size_t before = keys.size();
    make_room(keys, list);
    uint64_t at_ms = 0;
    if (std::string error = parse_items(list, at_ms, keys); !error.empty()) {
        keys.resize(before);
        return "--keys: " + error;
    }
    keep_in_time_order(keys, before);
    return {};
}

// Only the character reaches the game, except for extended keys (character 0), so a
// character's item stands for it whatever its scan code; a character no single-character
// item can give is #N. An extended key other than the four arrows has no item: the name is
// empty then (no host types one).
std::string key_name(Keystroke key) {
    for (const NamedKey& named : named_keys)
        if (key.character == named.key.character && key.scan == named.key.scan) return named.name;
    const uint8_t c = key.character;
    if (c == 0) return {};
    if (c == ' ') return "space";
    if (c > ' ' && c <= '~' && c != ',') return std::string(1, static_cast<char>(c));
    // Appended, not "#" + std::to_string(c), of which g++ 12 warns falsely (-Wrestrict, GCC
    // bug 105329) with -O2 and up.
    std::string code = "#";
    code += std::to_string(c);
    return code;
}

std::string parse_key_file(std::string_view text, const std::string& name, KeyFile& out) {
    // The keys go straight into out, after those there; a fault takes them out again.
    const std::size_t before = out.keys.size();
    make_room(out.keys, text);
    std::optional<uint32_t> clock_seconds;
    std::optional<uint64_t> max_ms;
    bool vanilla = false;
    uint64_t at_ms = 0;
    const std::string fault =
        check_lines(text, name, [&](std::string_view line, std::size_t) -> std::string {
            if (line.empty()) return {};
            if (!line.starts_with("# ")) return parse_items(line, at_ms, out.keys);
            std::string_view word;
            uint64_t value = 0;
            bool ok = false;
            if (!directive(line.substr(2), word, value, ok)) return {};
            if (word == "vanilla") {
                if (!ok) return "bad " + in_quotes(line) + " (nothing may follow 'vanilla')";
                if (vanilla) return "a second '# vanilla' line";
                vanilla = true;
                return {};
            }
            const bool clock = word == "clock";
            if (!ok)
                return "bad " + in_quotes(line) + " (one number from 0 to " +
                       std::to_string(clock ? max_clock_seconds : max_key_ms) +
                       " in plain decimal)";
            if (clock ? clock_seconds.has_value() : max_ms.has_value())
                return "a second '# " + std::string(word) + "' line";
            if (clock)
                clock_seconds = static_cast<uint32_t>(value);
            else
                max_ms = value;
            return {};
        });
    if (!fault.empty()) {
        out.keys.resize(before);
        return fault;
    }
    keep_in_time_order(out.keys, before);
    if (clock_seconds) out.clock_seconds = clock_seconds;
    if (max_ms) out.max_ms = max_ms;
    if (vanilla) out.vanilla = true;
    return {};
}
