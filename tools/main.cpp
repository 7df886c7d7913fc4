// manafall-data: the game's data files to and from the sources people edit, and their check.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string_view>

#include "files/files.h"
#include "tools/data.h"

namespace {

constexpr std::size_t faults_shown = 20;
constexpr std::string_view commands[] = {"pack", "unpack", "check"};
constexpr const char* command_names = "pack, unpack or check";

void say(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        std::fprintf(stderr, "manafall-data: %s\n", line.c_str());
}

int report_check(const std::string& dir) {
    const data::CheckReport report = data::check(path_of(dir));
    say(report.notes);
    for (std::size_t i = 0; i < report.faults.size() && i < faults_shown; ++i)
        std::fprintf(stderr, "manafall-data: %s\n", report.faults[i].c_str());
    if (report.faults.size() > faults_shown)
        std::fprintf(stderr, "manafall-data: and %zu more faults\n",
                     report.faults.size() - faults_shown);
    if (!report.faults.empty()) return 1;
    std::string files;
    for (const std::string& name : report.checked)
        files += (files.empty() ? "" : ", ") + name;
    std::printf("manafall-data: no faults in %s\n", files.c_str());
    return 0;
}

int run(int argc, char** argv) {
    CLI::App app{
        "Manafall's data files (menu.dat, tile.dat, maps.dat) to and from their sources: indexed\n"
        "PNG sheets (menu.png, tile.png; 200x200, record k in the 20x20 cell k mod 10, k div 10)\n"
        "and a Tiled JSON map (maps.json).",
        "manafall-data"};
    app.set_version_flag("--version", "manafall-data " MANAFALL_VERSION);
    app.require_subcommand(1, 1);
    // The same options on every system: a word that starts with / is a folder, as on Linux.
    app.allow_windows_style_options(false);

    std::string from, to;
    CLI::App* pack = app.add_subcommand("pack",
                                        "menu.png, tile.png and maps.json in SOURCES "
                                        "become menu.dat, tile.dat and maps.dat in OUT");
    pack->add_option("SOURCES", from, "folder of the sources")->required();
    pack->add_option("OUT", to, "folder for the data files (made if missing)")->required();
    CLI::App* unpack = app.add_subcommand("unpack",
                                          "menu.dat, tile.dat and maps.dat in DIR "
                                          "become menu.png, tile.png and maps.json in OUT");
    unpack->add_option("DIR", from, "folder of the data files")->required();
    unpack->add_option("OUT", to, "folder for the sources (made if missing)")->required();
    CLI::App* check = app.add_subcommand(
        "check", "the faults a map maker makes, in the sources or data files found in DIR");
    check->add_option("DIR", from, "folder of sources or data files")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
        // The first word that is not an option names the command; the parser's own message
        // would only say that one is required.
        const char* word = nullptr;
        for (int i = 1; i < argc && !word; ++i)
            if (argv[i][0] != '-') word = argv[i];
        if (!word) {
            std::fprintf(stderr, "manafall-data: a command is needed: %s (see --help)\n",
                         command_names);
            return 2;
        }
        if (std::find(std::begin(commands), std::end(commands), std::string_view(word)) ==
            std::end(commands)) {
            std::fprintf(stderr,
                         "manafall-data: \"%s\" is not a command; use %s (see "
                         "--help)\n",
                         word, command_names);
            return 2;
        }
        std::fprintf(stderr, "manafall-data: %s (see --help)\n", e.what());
        return 2;
    }

    try {
        if (*pack) data::pack(path_of(from), path_of(to));
        if (*unpack) say(data::unpack(path_of(from), path_of(to)));
        if (*check) return report_check(from);
    } catch (const data::Fault& fault) {
        std::fprintf(stderr, "manafall-data: %s\n", fault.what());
        return 1;
    }
    return 0;
}

// A report or a help text that never arrived (a full disk, a closed output) is a failure.
// CLI11 writes to std::cout, which writes through to stdout.
int delivered(int status) {
    errno = 0;
    std::cout.flush();
    if (std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout) return status;
    if (errno != 0)
        std::fprintf(stderr, "manafall-data: cannot write to standard output (%s)\n",
                     std::strerror(errno));
    else  // the write that failed was an earlier one, whose reason is gone
        std::fprintf(stderr, "manafall-data: cannot write to standard output\n");
    return status == 0 ? 1 : status;
}

}  // namespace

// Whatever goes wrong, setting up the command line included, ends in one line and a failing
// status, never in an abort.
int main(int argc, char** argv) {
    utf8_command_line(argc, argv);
    binary_standard_streams();
    int status = 1;
    try {
        status = run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "manafall-data: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "manafall-data: stopped by a fault of unknown kind\n");
    }
    return delivered(status);
}
