// Numbers in plain decimal, and input quoted in a message.
#include "host/text/text.h"

std::string in_quotes(std::string_view text) {
    constexpr std::size_t most = 40;
    std::string out = "'";
    // The limit counts input bytes, so 40 escaped ones still give 160 characters.
    for (std::size_t i = 0; i < text.size() && i < most; ++i) {
        // Unsigned, or a byte from 128 up could index hex negatively; 0xe9 takes hex[14] and
        // hex[9].
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 32 && c <= 126) {
            out += static_cast<char>(c);
        } else {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    out += text.size() > most ? "'..." : "'";
    return out;
}

bool parse_decimal(std::string_view text, uint64_t max, uint64_t& value) {
    // The largest uint64_t has 20 digits; leading zeros count too.
    if (text.empty() || text.size() > 20) return false;
    uint64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (v > (max - digit) / 10) return false;
        v = v * 10 + digit;
    }
    // Reached only on success: refused text leaves the caller's value untouched.
    value = v;
    return true;
}
