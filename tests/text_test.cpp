// Text people write for the hosts: plain decimal numbers, files checked line by line, and input
// quoted in a message.
#include "host/text/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

// The limit is inclusive: 1000000000 passes against itself and one more fails. The last case is
// 2^64, which would wrap to 0 in 64 bits, so it shows that overflow is refused even when max is
// the largest value.
TEST(Decimal, OnlyPlainDigitsWithinTheLimit) {
    const struct {
        const char* text;
        uint64_t max;
        bool ok;
        uint64_t value;
    } cases[] = {
        {"0", 10, true, 0},
        {"010", 100, true, 10},
        {"1000000000", 1000000000, true, 1000000000},
        {"1000000001", 1000000000, false, 0},
        {"+5", 10, false, 0},
        {"0x10", 100, false, 0},
        {"-1", 10, false, 0},
        {"", 10, false, 0},
        {"5 ", 10, false, 0},
        {"18446744073709551615", UINT64_MAX, true, UINT64_MAX},
        {"18446744073709551616", UINT64_MAX, false, 0},
    };
    for (const auto& c : cases) {
        // A start value that no case expects: a parse that returned true without storing its
        // result would be caught. After a refusal the value is not checked.
        uint64_t value = 12345;
        EXPECT_EQ(parse_decimal(c.text, c.max, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// The limit is 40 bytes of input, not of output: "\x01" and forty letters make 41 bytes, so the
// escape and 39 letters are kept and "..." follows the closing quote. Control bytes and those from
// 0x7f up come out as \x and two lowercase hex digits. The explicit length 3 is needed because a
// string built from the bare literal would end at its leading zero byte.
TEST(InQuotes, KeepsAMessageOnOneShortLineWhateverTheInputHolds) {
    const std::string forty(40, 'a');
    const struct {
        std::string text, quoted;
    } cases[] = {
        {"", "''"},
        {"max-ms = 5", "'max-ms = 5'"},
        {"a\tb\r\n", "'a\\x09b\\x0d\\x0a'"},
        {std::string("\0\x7f\xff", 3), "'\\x00\\x7f\\xff'"},
        {"\xEF\xBB\xBFkeys", "'\\xef\\xbb\\xbfkeys'"},
        {forty, "'" + forty + "'"},
        {forty + "b", "'" + forty + "'..."},
        {"\x01" + forty, "'\\x01" + std::string(39, 'a') + "'..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(in_quotes(c.text), c.quoted) << c.quoted;
}

// A final line end opens no further line, so "a" and "a\n" both give one line and "" gives none,
// while "\n\r\n" gives two empty ones.
TEST(CheckLines, EachLineWithoutItsEndAndTheFirstFaultByNumber) {
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"\n\r\n", {"", ""}},
        {"a\rb\r\r\n", {"a\rb\r"}},  // only the \r of a line's end goes
        {"x\ny\nz\n", {"x", "y", "z"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> seen;
        std::size_t expected_number = 0;
        EXPECT_EQ(check_lines(c.text, "f",
                              [&](std::string_view line, std::size_t number) -> std::string {
                                  // Numbers start at 1 and go up by one per call, empty lines
                                  // included.
                                  EXPECT_EQ(number, ++expected_number);
                                  seen.emplace_back(line);
                                  return {};
                              }),
                  "")
            << c.text;
        EXPECT_EQ(seen, c.lines) << c.text;
    }

    std::vector<std::string> seen;
    // An empty return lets the check go on; the first other one comes back behind the name and
    // line number. "worse" must never reach the callback, which seen proves.
    const std::string fault = check_lines(
        "good\r\nbad\nworse\n", "my.conf", [&](std::string_view line, std::size_t) -> std::string {
            seen.emplace_back(line);
            return line == "good" ? "" : "'" + std::string(line) + "' is no good";
        });
    EXPECT_EQ(fault, "my.conf line 2: 'bad' is no good");
    EXPECT_EQ(seen, (std::vector<std::string>{"good", "bad"})) << "the first fault stops it";
}
