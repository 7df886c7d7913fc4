// The --keys list: which keystroke each item types, and when it arrives.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string>

#include "host/host.h"

namespace {

// Turns the comma-separated text of --keys into keystrokes stamped in microseconds. parse_key_list
// cuts the text at the commas, takes an optional time off the front of an item and hands the rest
// to parse_key, which tries one character, then #N, then a name. Errors travel back as text, with
// empty meaning success, and the first one ends the parse.
struct NamedKey {
    const char* name;
    Keystroke key;
};

// The arrows have character 0, so only the scan code tells them apart. Names must be lower case
// here, because parse_key lowers its input before comparing.
constexpr NamedKey named_keys[] = {
    {"enter", {13, 28}}, {"space", {32, 57}}, {"esc", {27, 1}},   {"up", {0, 72}},
    {"down", {0, 80}},   {"left", {0, 75}},   {"right", {0, 77}},
};

// The end check refuses trailing text: in "12x" from_chars stops at the x. A sign or a leading
// space fails too, and a number beyond 64 bits is an error rather than a wrapped value.
bool parse_number(std::string_view text, uint64_t& value) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// One KEY; returns an error message, or empty.
std::string parse_key(std::string_view text, Keystroke& key) {
    if (text.size() == 1) {
        const unsigned char c = static_cast<unsigned char>(text[0]);
        if (c < 32 || c > 126) return "not a printable character";
        key = {c, scan_code_of(static_cast<char>(c))};
        return {};
    }
    // A lone # was already taken as itself above. This form reaches characters an item cannot
    // spell: a comma separates items, so it is typed as #44.
    if (text.size() > 1 && text[0] == '#') {
        uint64_t code = 0;
        if (!parse_number(text.substr(1), code) || code < 1 || code > 255)
            return "a character code must be #1 to #255";
        key = {static_cast<uint8_t>(code), 0};
        return {};
    }
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const NamedKey& named : named_keys)
        if (lower == named.name) {
            key = named.key;
            return {};
        }
    return "unknown key (use enter, space, esc, up, down, left, right, one character or #N)";
}

}  // namespace

// Codes run on along a keyboard row, so the place in the row is added to the row's first code: e
// or E is at 2 in the second row, giving 16 + 2 = 18.
uint8_t scan_code_of(char c) {
    static const char* rows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const uint8_t first[] = {2, 16, 30, 44};
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c == ' ') return 57;
    // strchr also finds the terminating zero, so without the last test a zero character would get
    // 2 + 10 = 12 from the first row.
    for (int row = 0; row < 4; ++row)
        if (const char* at = std::strchr(rows[row], lower); at && lower != '\0')
            return static_cast<uint8_t>(first[row] + (at - rows[row]));
    return 0;
}

std::string parse_key_list(std::string_view list, std::vector<TimedKey>& keys) {
    // Carries over from item to item: in "@250:up,a" both keys arrive at 250000 us.
    uint64_t at_ms = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        std::string_view item = list.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        // Catches an empty list and a comma at the end as well, where start equals the list's size
        // and substr gives nothing.
        if (item.empty()) return "empty key in --keys list";
        // "@MS:KEY" moves the time on; a lone "@" is the key itself.
        if (item.size() > 1 && item[0] == '@') {
            const std::size_t colon = item.find(':');
            uint64_t ms = 0;
            // The missing colon is tested first, as colon - 1 is a length only when there is one.
            // For "@250:up" colon is 4, so the digits are the 3 characters from index 1.
            if (colon == std::string_view::npos || !parse_number(item.substr(1, colon - 1), ms) ||
                ms > 1000000000)
                return "bad time in --keys item '" + std::string(item) + "' (expected @MS:KEY)";
            at_ms = ms;
            item = item.substr(colon + 1);
            if (item.empty()) return "missing key after '@" + std::to_string(ms) + ":'";
        }
        Keystroke key{};
        if (std::string error = parse_key(item, key); !error.empty())
            return "bad key '" + std::string(item) + "' in --keys: " + error;
        keys.push_back({at_ms * 1000, key});
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // Keys arrive in time order; items at the same moment keep their order.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const TimedKey& a, const TimedKey& b) { return a.at_us < b.at_us; });
    return {};
}
