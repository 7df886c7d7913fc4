// The command line, word by word, through CLI11, which also lays out --help. Every value is
// taken as written; what it means, and every refusal but a missing value, is options.cpp's.
#include "host/config/command_line.h"

#include <CLI/CLI.hpp>

CommandLineRead read_command_line(int argc, char** argv, const std::vector<Declaration>& declared,
                                  const CommandLineText& words, CommandLine& line,
                                  std::string& text) {
    CLI::App app{words.about};
    app.footer(words.footer);
    app.get_formatter()->column_width(26);
    // Unknown options and stray words are kept, to be named with the nearest option.
    app.allow_extras();
    // The same options on every system: a word that starts with / is a path, as on Linux.
    app.allow_windows_style_options(false);
    std::vector<CLI::Option*> options;
    for (const Declaration& d : declared) {
        const std::string name = "--" + d.name;
        CLI::Option* option = nullptr;
        switch (d.takes) {
            case Declared::help:
                option = app.set_help_flag("-h," + name, d.help);
                break;
            case Declared::version:
                option = app.set_version_flag(name, std::string(), d.help);
                break;
            case Declared::flag:
                option = app.add_flag(name)->description(d.help);
                break;
            case Declared::one:
                option = app.add_option(name, d.help)->type_name(d.value)->expected(1);
                break;
            case Declared::many:
                // Each --keys may be followed by several lists, as --keys a b.
                option = app.add_option(name, d.help)
                             ->type_name(d.value)
                             ->expected(1, CLI::detail::expected_max_vector_size)
                             ->allow_extra_args();
                break;
        }
        // Every value is kept: an option given twice is refused in the program's words.
        option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        options.push_back(option);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        text = app.help();
        return CommandLineRead::help;
    } catch (const CLI::CallForVersion&) {
        return CommandLineRead::version;
    } catch (const CLI::ArgumentMismatch& e) {
        // An option takes the word after it whatever it is, so only the last word of the line
        // can be missing its value.
        const std::string last = argc > 1 ? argv[argc - 1] : "";
        for (const Declaration& d : declared)
            if (last == "--" + d.name) line.value_missing = d.name;
        if (line.value_missing.empty()) {
            text = e.what();
            return CommandLineRead::error;
        }
    } catch (const CLI::ParseError& e) {
        text = e.what();
        return CommandLineRead::error;
    }
    for (const CLI::Option* option : options)
        line.values.push_back(option->results());
    line.left_over = app.remaining();
    return CommandLineRead::options;
}
