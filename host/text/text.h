// Text that people write for the hosts (key files, the config file, the window's remembered
// state): numbers in plain decimal, files checked line by line, and input quoted in a message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A number in plain decimal digits, at most max; false for anything else.
bool parse_decimal(std::string_view text, uint64_t max, uint64_t& value);

// Hands each line of text, without its "\n" or "\r\n", to what_is_wrong(line, N) (N from 1),
// which returns a fault or empty; stops at the first fault and returns it as
// "name line N: fault".
template <class Check>
std::string check_lines(std::string_view text, const std::string& name, Check what_is_wrong) {
    std::size_t number = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t newline = text.find('\n', start);
        if (newline == std::string_view::npos) newline = text.size();
        std::string_view line = text.substr(start, newline - start);
        start = newline + 1;
        ++number;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (std::string fault = what_is_wrong(line, number); !fault.empty())
            return name + " line " + std::to_string(number) + ": " + fault;
    }
    return {};
}

// Input quoted for a message: on one line and not too long, whatever the input holds (bytes
// other than printable ASCII as \xNN).
std::string in_quotes(std::string_view text);
