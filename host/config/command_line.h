// Inside host/config: the command line read word by word (command_line.cpp, the one file that
// sees CLI11). It knows no option of its own, only what it is told to declare, so that a new
// option never rebuilds it.
#pragma once

#include <string>
#include <vector>

enum class Declared { flag, one, many, help, version };
struct Declaration {
    std::string name;  // without its dashes
    std::string value;
    Declared takes;
    std::string help;
};
struct CommandLine {
    // For each declaration, in its order, the values given: as written, "true" for a flag
    // given alone, "" for an option at the end of the line that is missing its value.
    std::vector<std::vector<std::string>> values;
    std::vector<std::string> left_over;  // the words no option took, in order
    // The option that ends the line without the value it takes; the line is read no further.
    std::string value_missing;
};
// error: the reader refused the line for a reason of its own, which text says.
enum class CommandLineRead { options, help, version, error };
struct CommandLineText {
    const char* about;   // what --help says first
    const char* footer;  // and last
};
// Reads argv as the declarations take it. On help, text is --help's.
CommandLineRead read_command_line(int argc, char** argv, const std::vector<Declaration>& declared,
                                  const CommandLineText& words, CommandLine& line,
                                  std::string& text);
