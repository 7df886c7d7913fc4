// The host's settings: plain decimal numbers, plain-worded refusals, the config file, key
// repeat of held keys, and how a run ends on a signal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "host/config/config.h"
#include "host/scripted/scripted.h"
#include "tests/support/files.h"

namespace {

// Turns a plain list of arguments into the argc and argv that the parser takes. The list comes by
// value, so the name inserted in front stays out of the caller's copy. After the call, message
// holds the refusal, the help text or the printed settings, depending on the outcome returned.
ParseOutcome parse(std::vector<const char*> args, HostOptions& options, std::string& message) {
    args.insert(args.begin(), "manafall");
    // The parser wants char** while the tests hold literals and c_str() pointers, hence the cast.
    // The strings behind those pointers must stay alive until the call returns.
    return parse_host_options(static_cast<int>(args.size()), const_cast<char**>(args.data()),
                              options, message);
}

// No config file of the person running the tests takes part.
struct NoUserConfig : ::testing::Test {
    // Points the config folder variable at a folder under the test tree, so a default config file
    // in the real one cannot change what a test sees.
    void SetUp() override {
        // The value is copied into a string before the variable is set, because the pointer from
        // getenv need not stay valid once the environment changes.
        if (const char* v = std::getenv(config_home_variable)) saved_ = v;
        set_environment(config_home_variable,
                        native_path(MANAFALL_TEST_TMP "/no-user-config-folder").c_str());
    }
    void TearDown() override {
        // A variable that was not set before is handed on as null, not as an empty string, so the
        // two cases stay apart.
        set_environment(config_home_variable, saved_ ? saved_->c_str() : nullptr);
    }
    // Empty means that the variable was not set before the test, which differs from being set to
    // an empty string.
    std::optional<std::string> saved_;
};

// The hosts an option serves, as README.md's option table names them.
std::string serves(const OptionRow& row) {
    // Tests the row's host bits in a fixed order and joins the names with commas: a row with the
    // headless and page bits gives "headless, page". The README cell must list them in that same
    // order, as the two are compared as text.
    std::string hosts;
    for (const auto& [host, name] : {std::pair{for_headless, "headless"},
                                     std::pair{for_window, "window"}, std::pair{for_page, "page"}})
        if (row.hosts & host) hosts += (hosts.empty() ? "" : ", ") + std::string(name);
    return hosts;
}

// Both the man page reader and the check of the table go through this wording, so their strings
// are equal just when the two booleans are.
std::string window_alone(bool alone) {
    return alone ? "the window alone" : "more than the window";
}

// An option as its documents name it: --name VALUE.
std::string usage(const OptionRow& row) {
    // An option that takes no value has an empty string in row.value, not a null pointer. The test
    // of its first character then leaves out the space, giving "--headless" and not "--headless ".
    return std::string("--") + row.name + (*row.value ? " " : "") + row.value;
}

// How the documents hold to the table of options: each option has one entry, where it is
// written as the table says, and each entry is an option. Every fault names its line.
struct Entry {
    // Counted from 1, as editors count, so a fault can be looked up directly.
    std::size_t line;
    std::string usage;  // --name VALUE, as written
    std::string hosts;  // what the entry says of the hosts
};
// Checks in both directions: first each entry against its row, then each row for a missing entry.
// Faults are gathered instead of stopping at the first, so one run lists them together. The hosts
// function must use the same wording as the reader that made the entries, since entry.hosts is
// compared with its result as text.
std::vector<std::string> faults_against_table(const std::string& file,
                                              const std::vector<Entry>& entries,
                                              std::string (*hosts)(const OptionRow&),
                                              const char* how_to_add) {
    std::vector<std::string> faults;
    // Maps an option's name to the line of its first entry. It finds duplicates in the first loop
    // and missing options in the second.
    std::map<std::string, std::size_t> seen;
    for (const Entry& entry : entries) {
        const std::string at = file + " line " + std::to_string(entry.line) + ": ";
        // Cuts the name out between the dashes and the first space. For "--keys LIST" the space is
        // at 6, so four characters from position 2 give "keys". Without a space find returns npos,
        // and npos - 2 is still long enough for substr to run to the end. An entry needs at least
        // its two leading characters.
        const std::string name = entry.usage.substr(2, entry.usage.find(' ') - 2);
        // Kept in a local so that begin and end, and the row found between them, belong to the
        // same object.
        const auto table = option_table();
        const auto row = std::find_if(table.begin(), table.end(),
                                      [&](const OptionRow& r) { return r.name == name; });
        // There is no row to compare an unknown name with, so the remaining checks are skipped and
        // the name is not recorded as seen.
        if (row == table.end()) {
            faults.push_back(at + entry.usage + " is no option of host/config/option_table.cpp");
            continue;
        }
        // emplace leaves an existing element alone, so for a duplicate, first still points at the
        // earlier entry and the message can give its line. The duplicate is compared with the
        // table below all the same.
        if (const auto [first, fresh] = seen.emplace(name, entry.line); !fresh)
            faults.push_back(at + "a second entry for --" + name + " (the first is line " +
                             std::to_string(first->second) + ")");
        if (entry.usage != usage(*row))
            faults.push_back(at + "'" + entry.usage + "', where the table has '" + usage(*row) +
                             "'");
        if (entry.hosts != hosts(*row))
            faults.push_back(at + "--" + name + " says it serves '" + entry.hosts +
                             "'; the table: '" + hosts(*row) + "'");
    }
    // An option counts as present once its name has been seen, even if the entry was written
    // wrongly, so a wrong entry is not reported a second time as a missing one.
    for (const OptionRow& row : option_table())
        if (!seen.contains(row.name))
            faults.push_back(file + ": no entry for --" + row.name + "; " + how_to_add + " '" +
                             usage(row) + "', serving '" + hosts(row) + "'");
    return faults;
}

// The rows of README.md's option table: | `--name VALUE` | hosts | meaning |.
std::vector<Entry> readme_entries(const std::vector<std::string>& lines) {
    // Reads the rows in three steps: find the section, split the row into cells, then take each
    // backquoted name from the first cell. A row with two names yields two entries that share its
    // line and its hosts.
    std::vector<Entry> entries;
    bool in_options = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Each second-level heading switches the state on or off. A "### " heading does not match
        // "## ", so a subsection stays part of the section it is in.
        if (lines[i].starts_with("## ")) in_options = lines[i] == "## Host options";
        // A row counts only if its first cell opens with a backquoted dash, which passes over the
        // table's header and the rule beneath it.
        if (!in_options || !lines[i].starts_with("| `-")) continue;
        // The cells, split at bars that no backslash escapes.
        std::vector<std::string> cells(1);
        // Starting at 1 skips the row's leading bar, so cells[0] is the option's cell, and it
        // keeps the look back at c - 1 in range. "| `--scale N` | window | Size |" splits into "
        // `--scale N` ", " window ", " Size " and an empty last cell.
        for (std::size_t c = 1; c < lines[i].size(); ++c)
            if (lines[i][c] == '|' && lines[i][c - 1] != '\\')
                cells.emplace_back();
            else
                cells.back() += lines[i][c];
        // Takes off the one space of padding on each side: " window " has 8 characters, and 6 from
        // position 1 give "window". Wider padding would stay in the text and show up as a fault.
        const std::string hosts = cells.size() > 1 ? cells[1].substr(1, cells[1].size() - 2) : "";
        // `--help`, `--version`: one row for both.
        for (std::size_t tick = cells[0].find('`'); tick != std::string::npos;
             tick = cells[0].find('`', cells[0].find('`', tick + 1) + 1)) {
            // The text between this backquote and the next one. The loop's step then looks for a
            // new opening quote beyond that closing one.
            std::string usage = cells[0].substr(tick + 1, cells[0].find('`', tick + 1) - tick - 1);
            // A bar inside a table cell has to be written "\|", while the option table holds it
            // bare. Erasing one character at the match removes the backslash and keeps the bar, so
            // "A\|B" becomes "A|B".
            for (std::size_t bar; (bar = usage.find("\\|")) != std::string::npos;)
                usage.erase(bar, 1);
            entries.push_back({i + 1, usage, hosts});
        }
    }
    return entries;
}

// What a man page's macro line (.BI \\-\\-keys " LIST") reads as: its arguments one after
// the other, without quotes and font changes.
std::string roff_plain(const std::string& line) {
    // Copies the arguments character by character. In .BI \-\-keys " LIST" the two escapes become
    // "--", the space between the arguments is dropped, and the one inside the quotes is kept,
    // which gives "--keys LIST", the form that usage() builds.
    std::string plain;
    bool quoted = false;
    // Starts behind the macro's name. On a line without a space, npos + 1 wraps to 0, and the i >
    // 0 test ends the loop at once with an empty result.
    for (std::size_t i = line.find(' ') + 1; i > 0 && i < line.size(); ++i) {
        // Quotes are not copied; they only decide whether a space belongs to the text. The escape
        // "\-" takes one extra step, and a font change such as "\fI" two, as the loop's own
        // increment covers the remaining character.
        if (line[i] == '"')
            quoted = !quoted;
        else if (line.compare(i, 2, "\\-") == 0)
            plain += '-', ++i;
        else if (line.compare(i, 2, "\\f") == 0)
            i += 2;
        else if (line[i] != ' ' || quoted)
            plain += line[i];
    }
    return plain;
}

// The entries under manafall(6)'s OPTIONS: .TP, then the option as its tag. Of the hosts it
// says whether the option is the window's alone, with "Window:" first.
std::vector<Entry> man_entries(const std::vector<std::string>& lines) {
    // Works on groups of three lines: the .TP, the tag with the option, and the first line of its
    // description, which is the one that may begin with "Window: ".
    std::vector<Entry> entries;
    bool in_options = false;
    // The bound is written as i + 2 < size because the body reads two lines ahead. Subtracting
    // from size instead would wrap round for a file of fewer than two lines.
    for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
        // Any .SH line decides the state afresh, so the section ends at the next heading.
        if (lines[i].starts_with(".SH")) in_options = lines[i] == ".SH OPTIONS";
        // The prefix .B also matches .BI, which is the macro used where an option has a value in
        // another font.
        if (!in_options || lines[i] != ".TP" || !lines[i + 1].starts_with(".B")) continue;
        // The tag is at index i + 1, which is line i + 2 when counted from 1.
        entries.push_back(
            {i + 2, roff_plain(lines[i + 1]), window_alone(lines[i + 2].starts_with("Window: "))});
    }
    return entries;
}

}  // namespace

TEST(OptionTable, TheReadmeAndTheManPageNameEveryOptionAsTheTableHasIt) {
    // The hosts column is compared as a list of names here, so serves is the matching function for
    // readme_entries.
    const std::vector<std::string> readme_faults = faults_against_table(
        "README.md", readme_entries(read_lines(MANAFALL_SOURCE_DIR "/README.md")), serves,
        "add a row to the table of ## Host options for");
    // This is an EXPECT, so faults in the README do not hide those of the man page below.
    EXPECT_TRUE(readme_faults.empty()) << ::testing::PrintToString(readme_faults);

    const std::vector<Entry> entries =
        man_entries(read_lines(MANAFALL_SOURCE_DIR "/docs/manafall.6.in"));
    // The man page tells only whether an option is the window's alone, so the row is tested for
    // equality with for_window and not for the bit. An option for the window and the page counts
    // as "more than the window".
    const std::vector<std::string> man_faults = faults_against_table(
        "docs/manafall.6.in", entries,
        [](const OptionRow& row) { return window_alone(row.hosts == for_window); },
        "add under .SH OPTIONS a .TP and a .B or .BI line for");
    EXPECT_TRUE(man_faults.empty()) << ::testing::PrintToString(man_faults);
    EXPECT_GE(entries.size(), option_table().size());
}

// The sample config the build installs: with the "# " taken off its lines, it sets every option
// the config file takes, each to a value the game accepts.
TEST(OptionTable, TheSampleConfigSetsEveryOptionOnceTakenOffItsComments) {
    const std::string dir = test_dir("sample_config");
    std::string uncommented;
    // Steps from line to line by continuing after each newline. This relies on the sample's last
    // line ending in a newline too.
    for (std::size_t at = 0, end; at < sample_config().size(); at = end + 1) {
        end = sample_config().find('\n', at);
        const std::string line = sample_config().substr(at, end - at);
        // Tells a commented setting from prose. In "# max-ms = 5" the first space after position 2
        // is at 8, just where " = " begins, so the line is taken. In prose such as "# write name =
        // value" an earlier space comes first and the line is left out.
        const std::size_t equals = line.find(" = ");
        if (equals != std::string::npos && line.find(' ', 2) == equals)
            uncommented += line.substr(2) + "\n";
    }
    write_text(dir + "/manafall.conf", uncommented);
    write_text(dir + "/keys.txt", "right\n");  // the example's key file
    // The program runs in dir, so the relative names of the config file and the key file are found
    // there.
    const RunResult printed = run_manafall(dir, "--config manafall.conf --print-config");
    ASSERT_EQ(printed.status, 0) << printed.output << uncommented;
    // --print-config comments out the options that stand at their default, so output without "# "
    // means that each printed setting was really given.
    EXPECT_EQ(printed.output.find("# "), std::string::npos) << printed.output;
    for (const OptionRow& row : option_table()) {
        // Rows without this flag are for the command line alone and have no place in a config
        // file.
        if (!row.config) continue;
        // The newline in front ties the match to the start of a line; otherwise "keys = " would be
        // found inside "record-keys = ". Adding one to the output as well lets its first line
        // match.
        EXPECT_NE(("\n" + printed.output).find("\n" + std::string(row.name) + " = "),
                  std::string::npos)
            << row.name;
    }
    // The installed file must equal the text built into the program byte for byte, so the checks
    // above hold for both.
    EXPECT_EQ(read_text(MANAFALL_DATA_DIR "/manafall.conf.sample"), sample_config());
}

// --help names every option with what it takes and its help.
TEST_F(NoUserConfig, HelpNamesEveryOptionOfTheTable) {
    HostOptions options;
    std::string help;
    // For --help the outcome is done instead of run, and the text to print comes back through the
    // message argument.
    ASSERT_EQ(parse({"--help"}, options, help), ParseOutcome::done);
    for (const OptionRow& row : option_table()) {
        // The space after the usage keeps a name from matching the start of a longer one:
        // "--record" also begins "--record-keys".
        const std::size_t at = help.find(usage(row) + " ");
        ASSERT_NE(at, std::string::npos) << usage(row) << "\n" << help;
        // The search starts at the option's own entry, so the same words standing further up would
        // not satisfy it.
        EXPECT_NE(help.find(option_help(row), at), std::string::npos) << usage(row);
    }
}

TEST_F(NoUserConfig, NumbersAreDecimalAndRefusalsSayWhatIsExpected) {
    HostOptions options;
    std::string message;
    // The leading zeros are the point: read as octal, "010" would be 8 and "0100" would be 64,
    // while the values expected below are 10 and 100.
    ASSERT_EQ(parse({"--max-ms", "010", "--clock", "0100", "--scale", "02", "--aspect", "square",
                     "--keys", "up", "--keys", "@5:down", "--fullscreen", "--data", "d",
                     "--screenshot-dir", "shots"},
                    options, message),
              ParseOutcome::run)
        << message;
    EXPECT_EQ(options.max_ms, 10u);
    EXPECT_EQ(options.clock_seconds, 100u);
    EXPECT_EQ(options.scale, 2);
    EXPECT_EQ(options.aspect, Aspect::square);
    EXPECT_TRUE(options.fullscreen);
    EXPECT_EQ(options.data_dir, "d");
    EXPECT_EQ(options.screenshot_dir, "shots");
    ASSERT_EQ(options.keys.size(), 2u);  // repeated --keys lists add up
    // Times in a key list are milliseconds, and the parsed keys hold microseconds: "@5:down"
    // becomes 5000.
    EXPECT_EQ(options.keys[1].at_us, 5000u);
    // 80 is the PC scan code of the Down arrow, so this is the key from the second list, kept
    // after the first.
    EXPECT_EQ(options.keys[1].key.scan, 80);
    // Lists after one --keys add up too.
    HostOptions lists;
    ASSERT_EQ(
        parse({"--keys", "up", "@5:down", "--snapshot-at", "1:a.raw", "2:b.raw"}, lists, message),
        ParseOutcome::run)
        << message;
    EXPECT_TRUE(same_keys(lists.keys, options.keys));
    EXPECT_EQ(lists.snapshots_at.size(), 2u);

    // Each case names only a telling part of its message, which is looked for as a substring. The
    // complete wording is checked in the command line test further down.
    const struct {
        std::vector<const char*> args;
        const char* says;
    } refused[] = {
        {{"--max-ms", "abc"}, "--max-ms needs whole milliseconds"},
        {{"--max-ms", "0x10"}, "not '0x10'"},
        {{"--clock", "+5"}, "--clock needs whole seconds"},
        {{"--scale", "17"}, "--scale needs a whole factor from 1 to 16"},
        {{"--aspect", "16:9"}, "--aspect is 4:3 or square"},
        {{"--snapshot-at", "0x5:a.png"}, "must be whole milliseconds"},
        {{"--bogus"}, "unknown option --bogus (see --help)"},
        {{"--a\nb"}, "unknown option '--a\\x0ab'"},
        {{"--keys-file", "/no/such/file"}, "/no/such/file"},
        // An empty path names nothing: taken as "not given", it would drop an output unseen.
        {{"--trace", ""}, "--trace: the path is empty"},
        {{"--config", ""}, "--config: the path is empty"},
        {{"--keys-file", ""}, "--keys-file: the path is empty"},
        {{"--snapshot", ""}, "--snapshot: the path is empty"},
        {{"--record", ""}, "--record: the path is empty"},
        {{"--record-keys", ""}, "--record-keys: the path is empty"},
        {{"--data", ""}, "--data: the path is empty"},
        {{"--screenshot-dir", ""}, "--screenshot-dir: the path is empty"},
        {{"--snapshot-at", "100:"}, "--snapshot-at: missing PATH"},
    };
    // Options and message are new for each case, so nothing set by an earlier one can make a later
    // one pass.
    for (const auto& r : refused) {
        HostOptions o;
        std::string m;
        EXPECT_EQ(parse(r.args, o, m), ParseOutcome::error) << r.args[0];
        EXPECT_NE(m.find(r.says), std::string::npos) << m;
        // One refused option has a newline in its own name. It has to be shown escaped, as \x0a,
        // for the message to stay on one line.
        EXPECT_EQ(m.find('\n'), std::string::npos) << m;
    }
}

// Every fault of the command line is one line in the program's words, with status 2; an
// unknown option is named with the one it most likely meant, as the config file does.
TEST(CommandLineFaults, AreOneLineNamingTheNearestOption) {
    const std::string dir = test_dir("command_line_faults");
    // The arguments are written as shell text, so '' stands for an empty one. Two pairs fix an
    // order: the misspelt option is reported whether the stray 3 comes before or after it. After a
    // bare "--", even --max-ms counts as an argument and not as an option.
    const struct {
        const char* args;
        const char* says;
    } cases[] = {
        {"--sclae 3", "unknown option --sclae; did you mean --scale?"},
        {"3 --sclae", "unknown option --sclae; did you mean --scale?"},
        {"--max_ms 5", "unknown option --max_ms; did you mean --max-ms?"},
        {"--keysfile k", "unknown option --keysfile; did you mean --keys-file?"},
        {"-scale 3", "unknown option -scale; did you mean --scale?"},
        {"--Headless", "unknown option --Headless; did you mean --headless?"},
        {"--screenshots=x", "unknown option --screenshots (see --help)"},
        {"--bogus", "unknown option --bogus (see --help)"},
        {"-x", "unknown option -x (see --help)"},
        {"--fullscreen banana", "--fullscreen takes no value, not 'banana' (see --help)"},
        {"--fullscreen=banana", "--fullscreen is true or false, not 'banana'"},
        {"--print-config=perhaps", "--print-config is true or false, not 'perhaps'"},
        {"3", "unexpected argument '3': the game takes none, only options (see --help)"},
        {"--scale 2 3", "unexpected argument '3': the game takes none, only options (see --help)"},
        {"-- --max-ms",
         "unexpected argument '--max-ms': the game takes none, only options (see --help)"},
        {"--scale", "--scale needs N after it (see --help)"},
        {"--headless --snapshot-at", "--snapshot-at needs MS:PATH after it (see --help)"},
        {"--max-ms 5 --max-ms=6", "--max-ms is given more than once; it takes one value"},
        {"--config a --config b", "--config is given more than once; it takes one value"},
        {"--scale 0", "--scale needs a whole factor from 1 to 16 in plain decimal digits, not '0'"},
        {"--aspect wide", "--aspect is 4:3 or square, not 'wide'"},
        {"--trace ''", "--trace: the path is empty"},
    };
    for (const auto& c : cases) {
        const RunResult run = run_manafall(dir, c.args);
        EXPECT_EQ(run.status, 2) << c.args;
        // Compared as a whole, so an extra line, a missing prefix or a second message would fail
        // the case.
        EXPECT_EQ(run.output, std::string("manafall: ") + c.says + "\n") << c.args;
    }
}

TEST_F(NoUserConfig, ConfigFileGivesOptionsAndTheCommandLineWins) {
    const std::string dir = test_dir("config");
    const std::string file = dir + "/m.conf";
    write_file(file, {});
    {
        // The file has to be closed before the parse below, as the text may sit in the stream's
        // buffer until then.
        std::FILE* f = std::fopen(file.c_str(), "w");
        std::fputs("headless = true\nmax-ms = 700\nclock = 9\naspect = square\n", f);
        std::fclose(f);
    }
    HostOptions options;
    std::string message;
    // max-ms is given in both places, 700 in the file and 50 here, and 50 must come out. The other
    // three settings come from the file alone.
    ASSERT_EQ(parse({"--config", file.c_str(), "--max-ms", "50"}, options, message),
              ParseOutcome::run)
        << message;
    EXPECT_TRUE(options.headless);
    EXPECT_EQ(options.max_ms, 50u);
    EXPECT_EQ(options.clock_seconds, 9u);
    EXPECT_EQ(options.aspect, Aspect::square);

    // The default file is read from the user's config folder (XDG's, or %APPDATA%); missing, it
    // is no error.
    HostOptions defaults;
    // The variable still points at the fixture's folder here, which shows the case of a missing
    // default file.
    EXPECT_EQ(parse({}, defaults, message), ParseOutcome::run) << message;
    EXPECT_FALSE(defaults.headless);
    // Moves the config folder for the rest of this test; TearDown puts the earlier value back.
    set_environment(config_home_variable, native_path(dir).c_str());
    const std::filesystem::path in_home = default_config_in(native_path(dir));
    // copy_file does not create folders, so the path down to the default file has to exist first.
    std::filesystem::create_directories(in_home.parent_path());
    std::filesystem::copy_file(file, in_home);
    HostOptions from_default;
    ASSERT_EQ(parse({}, from_default, message), ParseOutcome::run) << message;
    EXPECT_TRUE(from_default.headless);
    EXPECT_EQ(from_default.max_ms, 700u);
    HostOptions missing;
    // A file named with --config must be readable, unlike the default one, whose absence was
    // accepted above.
    EXPECT_EQ(parse({"--config", "/no/such.conf"}, missing, message), ParseOutcome::error);
}

TEST_F(NoUserConfig, ConfigFileLinesAreTheOptionsWithTheirValues) {
    const std::string dir = test_dir("config_lines");
    const std::string file = dir + "/m.conf";
    // A byte order mark, comments, blank and CRLF lines, quotes; repeatable options repeat.
    write_text(file,
               "\xEF\xBB\xBF"
               "headless = yes\r\n# max-ms = 1\r\n; clock = 1\r\n\r\n  keys = \"@100:#5\"  \r\n"
               "keys = 'a'\r\nsnapshot-at = 7:a.png\r\nsnapshot-at=3:b b.png\r\n");
    HostOptions options;
    std::string message;
    ASSERT_EQ(parse({"--config", file.c_str()}, options, message), ParseOutcome::run) << message;
    EXPECT_TRUE(options.headless);
    // The lines that begin with # and with ; are both comments, so neither number is set.
    EXPECT_FALSE(options.max_ms);
    EXPECT_FALSE(options.clock_seconds);
    // The second keys line has no time of its own and takes over the 100 ms of the first, so the
    // two lines read as one list. "#5" gives character 5 with scan code 0, and 'a' comes with its
    // scan code 30.
    EXPECT_TRUE(same_keys(options.keys, {{100000, {5, 0}}, {100000, {'a', 30}}}));
    ASSERT_EQ(options.snapshots_at.size(), 2u);
    // Snapshots are ordered by time and not by line: the file has 7 ms before 3 ms, yet the one at
    // 3 ms is first. Its path also shows that a space inside a value is kept and that none is
    // needed around the equals sign.
    EXPECT_EQ(options.snapshots_at[0].path, "b b.png");
    EXPECT_EQ(options.snapshots_at[1].path, "a.png");
}

TEST_F(NoUserConfig, ConfigFileFaultsNameTheFileAndLine) {
    const std::string dir = test_dir("config_faults");
    const std::string file = dir + "/m.conf";
    const struct {
        // A std::string and not a char pointer, because one case holds a zero byte. Its length of
        // 16 is given explicitly: 11 characters, the zero byte, then 4 more.
        std::string text;
        const char* where;
        const char* says;
    } cases[] = {
        {"scael = 2", "line 1", "unknown option 'scael'; did you mean 'scale'?"},
        {"bogus = 2", "line 1", "unknown option 'bogus' (see --help)"},
        // Only an option the file may give is a likely meaning.
        {"confg = a.conf", "line 1", "unknown option 'confg' (see --help)"},
        {"max-ms = 5\nmaxms = 10", "line 2", "unknown option 'maxms'"},
        {"--max-ms = 5", "line 1", "unknown option '--max-ms'"},
        {"# fine\njust words", "line 2", "'just words' is not name = value"},
        {"headless", "line 1", "'headless' is not name = value"},
        {"= 5", "line 1", "'= 5' is not name = value"},
        {"[manafall]\nmax-ms = 5", "line 1", "'[manafall]' starts a section"},
        {"max-ms = 5\n\nmax-ms = 6", "line 3", "a second 'max-ms' line (the first is line 1)"},
        {"config = other.conf", "line 1", "'config' is for the command line only"},
        {"help = true", "line 1", "'help' is for the command line only"},
        {"\xEF\xBB\xBF\xEF\xBB\xBFmax-ms = 5", "line 1", "unknown option '\\xef\\xbb\\xbfmax-ms'"},
        {std::string("aspect = sq\0uare", 16), "line 1", "'aspect = sq\\x00uare' holds a control"},
        {"clock = soon", "line 1", "--clock needs whole seconds"},
        {"aspect = 16:9", "line 1", "--aspect is 4:3 or square, not '16:9'"},
        {"headless = maybe", "line 1", "--headless"},
        {"trace = \"\"", "line 1", "--trace: the path is empty"},
        {"\n\nkeys = a,,b", "line 3", "--keys: empty key"},
        {"keys = a\nkeys = @x:b", "lines 1, 2", "--keys: bad time"},
        {"keys-file = /no/such.keys", "line 1", "cannot read key file /no/such.keys"},
    };
    for (const auto& c : cases) {
        write_text(file, c.text);
        HostOptions options;
        std::string message;
        EXPECT_EQ(parse({"--config", file.c_str()}, options, message), ParseOutcome::error)
            << c.text;
        // rfind with position 0 can only match at the very start, so the message must begin with
        // the file and the line.
        EXPECT_EQ(message.rfind(file + " " + c.where + ": ", 0), 0u) << c.text << " -> " << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << c.text << " -> " << message;
        // The length of 2 makes the zero byte part of the set searched for; from the bare literal
        // the string would end at the newline.
        EXPECT_EQ(message.find_first_of(std::string("\n\0", 2)), std::string::npos) << message;
    }
    // What the command line gives, the file does not set, so it is not refused for it.
    write_text(file, "max-ms = soon\n");
    HostOptions options;
    std::string message;
    EXPECT_EQ(parse({"--config", file.c_str(), "--max-ms", "5"}, options, message),
              ParseOutcome::run)
        << message;
    EXPECT_EQ(options.max_ms, 5u);
}

TEST_F(NoUserConfig, OnlyARegularConfigFileIsReadAndABadDefaultIsLeftOut) {
    LINUX_ONLY("a pipe or a device under a file's name (tests/windows has NUL's and a pipe's)");
    const std::string dir = test_dir("config_files");
    // Three kinds of file that a plain read would handle badly: a pipe, where opening for reading
    // waits for a writer; a file that is too big; and a link to a device that never runs out of
    // bytes.
    const std::string fifo = dir + "/fifo", big = dir + "/big.conf", link = dir + "/zero.conf";
    ASSERT_TRUE(make_fifo(fifo));
    write_text(big, "");
    // Extends the empty file to 1048577 bytes, one more than 1 MiB, without writing that much
    // text.
    ASSERT_EQ(::truncate(big.c_str(), (1 << 20) + 1), 0);
    std::filesystem::create_symlink("/dev/zero", link);
    // Given with --config, a file that cannot be read is refused, at once.
    for (const std::string& bad : {dir + "/missing.conf", dir, fifo, big, link}) {
        HostOptions options;
        std::string message;
        EXPECT_EQ(parse({"--config", bad.c_str()}, options, message), ParseOutcome::error);
        EXPECT_EQ(message.rfind("cannot read config file " + bad + ": ", 0), 0u) << message;
    }
    // The default file: missing is nothing to say; anything else that cannot be read is said
    // and left out, and the run goes on with the command line alone.
    const std::string xdg = dir + "/xdg", fallback = xdg + "/manafall/manafall.conf";
    set_environment("XDG_CONFIG_HOME", xdg.c_str());
    // Only the folder is made, so the next parse meets a missing file where the default would be,
    // and must leave the message empty.
    std::filesystem::create_directories(xdg + "/manafall");
    HostOptions none;
    std::string message;
    EXPECT_EQ(parse({"--max-ms", "5"}, none, message), ParseOutcome::run);
    EXPECT_EQ(message, "");
    // The empty string stands for a folder in the config file's place; the other names are linked
    // to from there.
    for (const std::string& bad : {std::string(), fifo, big, link}) {
        // Clears what the pass before left there. On the first pass there is nothing, which remove
        // reports by returning false. For a link it takes away the link and not its target.
        std::filesystem::remove(fallback);
        if (bad.empty())
            std::filesystem::create_directory(fallback);
        else
            std::filesystem::create_symlink(bad, fallback);
        HostOptions options;
        EXPECT_EQ(parse({"--max-ms", "5"}, options, message), ParseOutcome::run) << bad;
        // Even when the outcome is run, the message can hold a note for the user, so a caller
        // cannot take a filled message to mean failure.
        EXPECT_EQ(message.rfind("cannot read config file " + fallback + ": ", 0), 0u) << message;
        EXPECT_TRUE(message.ends_with("; going on without it")) << message;
        EXPECT_EQ(options.max_ms, 5u);
    }
    // The game starts with the note, headless too; a fault in the file stops it with status 2.
    const RunResult run = run_manafall(dir, "--headless --max-ms 10", "XDG_CONFIG_HOME=" + xdg);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("going on without it"), std::string::npos) << run.output;
    // The loop's last pass left a link to the endless device here. Without this line the write
    // below would go through the link instead of making a regular file.
    std::filesystem::remove(fallback);
    write_text(fallback, "headless = true\nscael = 2\n");
    const RunResult typo = run_manafall(dir, "--max-ms 10", "XDG_CONFIG_HOME=" + xdg);
    EXPECT_EQ(typo.status, 2) << typo.output;
    EXPECT_NE(typo.output.find(fallback + " line 2: unknown option 'scael'"), std::string::npos)
        << typo.output;
}

TEST_F(NoUserConfig, PrintedConfigReadsBackToTheSameSettings) {
    const std::string dir = test_dir("print_config");
    const std::string given = dir + "/given.conf", keys = dir + "/k.keys",
                      printed = dir + "/printed.conf";
    write_text(given, "headless = yes\nkeys = @100:#5\nkeys = 'a'\nsnapshot-at = 7:a.png\n");
    write_text(keys, "# clock 5\n# max-ms 900\n@10:esc\nright\n");
    const std::string vanilla_keys = dir + "/v.keys";
    write_text(vanilla_keys, "# clock 5\n# vanilla\nright\n");
    // The pointers refer to the path strings above, which therefore have to outlive this table.
    // Values such as " d d ", "'k'" and "\"s\"" have spaces or quotes at their edges, which the
    // reader would strip unless the printed form protects them.
    const std::vector<std::vector<const char*>> cases = {
        {},
        {"--headless",
         "--keys",
         "@5:x,a",
         "--keys",
         "enter",
         "--max-ms",
         "70",
         "--snapshot-at",
         "9:b b.png",
         "--snapshot-at",
         "3:a.raw",
         "--clock",
         "77",
         "--scale",
         "2",
         "--trace",
         "-",
         "--aspect",
         "square",
         "--fullscreen",
         "--data",
         " d d ",
         "--record",
         "r.gif",
         "--record-keys",
         "'k'",
         "--snapshot",
         "\"s\"",
         "--vanilla"},
        {"--config", given.c_str(), "--max-ms", "5", "--keys", "up"},
        {"--keys-file", keys.c_str(), "--keys", "@1:#35", "--clock", "8"},
        {"--headless", "--headless"},
        {"--keys-file", vanilla_keys.c_str()},
    };
    for (const auto& args : cases) {
        // want is parsed from the arguments directly, got from the printed text, and ignored takes
        // the options of the printing call, whose result is its message.
        HostOptions want, got, ignored;
        std::string message;
        ASSERT_EQ(parse(args, want, message), ParseOutcome::run) << message;
        std::vector<const char*> printing = args;
        printing.push_back("--print-config");
        ASSERT_EQ(parse(printing, ignored, message), ParseOutcome::done) << message;
        // message holds the printed settings at this point and goes to the file before the next
        // parse uses the same string again.
        write_text(printed, message);
        ASSERT_EQ(parse({"--config", printed.c_str()}, got, message), ParseOutcome::run)
            << message << read_text(printed);
        const std::string text = read_text(printed);
        EXPECT_EQ(got.headless, want.headless) << text;
        EXPECT_TRUE(same_keys(got.keys, want.keys)) << text;
        EXPECT_EQ(got.keys_file, want.keys_file) << text;
        EXPECT_EQ(got.max_ms, want.max_ms) << text;
        EXPECT_EQ(got.trace_path, want.trace_path) << text;
        // Stops the test if the counts differ, since the loop below indexes both lists by the size
        // of one.
        ASSERT_EQ(got.snapshots_at.size(), want.snapshots_at.size()) << text;
        for (std::size_t i = 0; i < got.snapshots_at.size(); ++i) {
            EXPECT_EQ(got.snapshots_at[i].at_us, want.snapshots_at[i].at_us) << text;
            EXPECT_EQ(got.snapshots_at[i].path, want.snapshots_at[i].path) << text;
        }
        EXPECT_EQ(got.end_snapshot, want.end_snapshot) << text;
        EXPECT_EQ(got.clock_seconds, want.clock_seconds) << text;
        EXPECT_EQ(got.scale, want.scale) << text;
        EXPECT_EQ(got.aspect, want.aspect) << text;
        EXPECT_EQ(got.fullscreen, want.fullscreen) << text;
        EXPECT_EQ(got.data_dir, want.data_dir) << text;
        EXPECT_EQ(got.record_gif, want.record_gif) << text;
        EXPECT_EQ(got.record_keys, want.record_keys) << text;
        EXPECT_EQ(got.vanilla, want.vanilla) << text;
    }
    // Every option is there, those at their default commented out; the command line's own
    // options are not.
    HostOptions options;
    std::string text;
    // Here --print-config returns its text through the same argument as a refusal does; the
    // outcome done tells the two apart.
    ASSERT_EQ(parse({"--max-ms", "5", "--print-config"}, options, text), ParseOutcome::done);
    EXPECT_NE(text.find("\nmax-ms = 5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("# clock = 0  (headless; the window: the real clock)\n"), std::string::npos)
        << text;
    for (const char* name :
         {"headless", "keys", "keys-file", "trace", "snapshot-at", "snapshot", "record",
          "record-keys", "data", "scale", "aspect", "fullscreen", "vanilla"})
        EXPECT_NE(("\n" + text).find(std::string("\n# ") + name + " ="), std::string::npos) << name;
    // Looked for without a line start, so these names may not appear even as a commented setting.
    for (const char* name : {"config", "help", "version", "print-config"})
        EXPECT_EQ(text.find(std::string(name) + " ="), std::string::npos) << name;
    // A value no config line can hold is refused, not printed wrong.
    EXPECT_EQ(parse({"--trace", "a\nb", "--print-config"}, options, text), ParseOutcome::error);
    EXPECT_NE(text.find("holds a control character"), std::string::npos) << text;
}

TEST(Typematic, AKeyHeldForASecondRepeatsAsOnThePc) {
    // Down at 1000 ms, up at 2000 ms: repeats at 1500 ms and then every 1/10.9 s.
    Typematic typematic;
    // The arguments are an id for the physical key, the keystroke to repeat, and the time in
    // microseconds. release uses the same id.
    typematic.press(7, {0, 77}, 1000000);
    std::vector<TimedKey> repeats;
    // Steps of 14285 us stand for frames at about 70 Hz. Each call adds the repeats that have come
    // due since the one before. Their times are those of the repeats, not of the frames, which is
    // why 1500000 can be expected exactly.
    for (uint64_t frame = 1000000; frame < 2000000; frame += 14285)
        typematic.repeats_until(frame, repeats);
    typematic.release(7);
    // A second after the release nothing more may be added; the count of 6 below includes this
    // call.
    typematic.repeats_until(3000000, repeats);
    ASSERT_EQ(repeats.size(), 6u);  // 1500, 1591, 1683, 1775, 1866, 1958 ms
    EXPECT_EQ(repeats[0].at_us, 1500000u);
    // 1/10.9 s is about 91.743 ms. Added to 1500 ms it gives 1591.743, cut to whole milliseconds.
    // The fraction is not lost from one repeat to the next: the fifth step gives 1958.7, so 1958,
    // where steps of 91 ms would reach only 1955.
    EXPECT_EQ(repeats[1].at_us, 1591000u);
    EXPECT_EQ(repeats[5].at_us, 1958000u);
    for (const TimedKey& r : repeats)
        EXPECT_EQ(r.key.scan, 77);

    // Only the key that went down last repeats; releasing another key changes nothing.
    Typematic two;
    // The first key would repeat from 500 ms if it still counted. The second, down at 100 ms, is
    // due at 600 ms and then 91.7 ms later, both before the 700 ms asked for.
    two.press(1, {'a', 30}, 0);
    two.press(2, {'b', 48}, 100000);
    two.release(1);
    std::vector<TimedKey> b;
    two.repeats_until(700000, b);
    ASSERT_EQ(b.size(), 2u);  // 600 and 691 ms
    EXPECT_EQ(b[0].at_us, 600000u);
    EXPECT_EQ(b[0].key.character, 'b');
}

// The shell starts the program in the background and polls for running.raw every 0.05 s, for at
// most 600 rounds or about 30 s, stopping early if the process is gone. The kill therefore comes
// while the run is under way, and wait passes on the program's own status.
TEST(EndingSignal, EndsTheRunWithEveryOutputComplete) {
    LINUX_ONLY("SIGTERM (tests/windows/host_test.cpp has the console's events)");
    const std::string dir = test_dir("signal");
    // A long run, ended by SIGTERM once it is under way (its snapshot at 10 s is written).
    const RunResult run = run_command(
        "cd '" + dir +
        "' && { '" MANAFALL_BINARY
        "' --headless --max-ms 999999999 --trace sig.txt --snapshot end.raw --keys enter "
        "--snapshot-at 10000:running.raw --record-keys keys.txt & pid=$!; i=0; "
        "until [ -e running.raw ] || [ $i -ge 600 ] || ! kill -0 $pid; do "
        "sleep 0.05; i=$((i + 1)); done; kill -TERM $pid; wait $pid; }");
    // 143 is 128 + 15, the shell's usual status for an end by SIGTERM.
    EXPECT_EQ(run.status, 143) << run.output;
    const std::string trace = read_text(dir + "/sig.txt");
    // Ends the test here if there is no trace, since the steps below count back from its end.
    ASSERT_FALSE(trace.empty());
    EXPECT_TRUE(trace.ends_with(" exit 143\n")) << trace.substr(trace.size() - 100);
    EXPECT_EQ(read_file(dir + "/end.raw").size(), 65536u + 768u);

    // The recorded keys end where the run did: the first whole millisecond after the wait it
    // was ended in began, where a replay shows the same state.
    const std::string keys = read_text(dir + "/keys.txt");
    // The trace ends in a newline, so the search starts one character before it and finds the one
    // that closes the line above. The position after that is where the last line starts; with a
    // single line, npos + 1 gives 0, which is right as well.
    const std::size_t exit_at = trace.rfind('\n', trace.size() - 2) + 1;
    // The line begins with its time in microseconds, and stoull stops at the space after the
    // digits.
    const uint64_t end_us = std::stoull(trace.substr(exit_at));
    // Division cuts off the part below a millisecond and 1 is added: an end at 12345678 us is
    // recorded as 12346.
    EXPECT_TRUE(keys.ends_with("# max-ms " + std::to_string(end_us / 1000 + 1) + "\n")) << keys;
    // The replay gets no --max-ms of its own; the limit comes from the line in the key file that
    // was just checked.
    const RunResult replay = run_command("cd '" + dir +
                                         "' && '" MANAFALL_BINARY
                                         "' --headless --keys-file keys.txt --snapshot replay.raw");
    EXPECT_EQ(replay.status, 0) << replay.output;
    // Comparing the two snapshots byte for byte shows that the recorded keys and limit lead back
    // to the state in which the signal ended the run.
    EXPECT_EQ(read_file(dir + "/replay.raw"), read_file(dir + "/end.raw"));
}

TEST(OutputFaults, AnOutputThatCannotBeWrittenIsNeverReportedAsSuccess) {
    LINUX_ONLY("a full disk is /dev/full, a device is /dev/null's folder");
    const std::string dir = test_dir("output_faults");
    // Paths that cannot be made are refused before the game starts, in one line.
    for (const char* args : {"--snapshot-at 100:/nonexistent/x.png", "--snapshot /nonexistent/x",
                             "--trace /nonexistent/t.txt", "--record /nonexistent/r.gif",
                             "--record-keys /nonexistent/k", "--snapshot ."}) {
        const RunResult run = run_manafall(dir, std::string("--headless --max-ms 100 ") + args);
        // Status 2 marks a refusal before the start, as for other faults of the command line,
        // while an output that fails during the run gives 4 below.
        EXPECT_EQ(run.status, 2) << args << ": " << run.output;
        EXPECT_NE(run.output.find("cannot write"), std::string::npos) << run.output;
    }
    // Outputs that fail while written (a full disk) end with status 4 and say which, whether
    // the run was stopped (status 0) or the game ended (status 1).
    for (const char* args :
         {"--trace /dev/full", "--snapshot /dev/full", "--record /dev/full",
          "--record-keys /dev/full", "--keys esc,right,right,enter --snapshot-at 10:/dev/full"}) {
        // /dev/full can be opened but fails each write with "no space left", so these paths pass
        // the check before the start and fail only later. The case with keys quits from the menu,
        // which covers the end by the game itself.
        const RunResult run = run_manafall(dir, std::string("--headless --max-ms 8000 ") + args);
        EXPECT_EQ(run.status, 4) << args << ": " << run.output;
        EXPECT_NE(run.output.find("/dev/full"), std::string::npos) << run.output;
    }
    // Nothing half-written is left beside an output.
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    // dir is the folder the program ran in, so a temporary file left under a relative name would
    // be counted here.
    EXPECT_EQ(files_in(dir).size(), 0u);
}

TEST(OutputFaults, HelpOrVersionThatCannotBeWrittenIsNoSuccess) {
    LINUX_ONLY("a full disk for standard output is /dev/full");
    for (const char* option : {"--help", "--version", "--print-config"}) {
        // The redirection is inside the braces and covers standard output alone, so the program's
        // complaint on standard error can still be caught in run.output.
        const RunResult run =
            run_command(std::string("{ '" MANAFALL_BINARY "' ") + option + " > /dev/full; }");
        EXPECT_EQ(run.status, 4) << option << ": " << run.output;
        EXPECT_NE(run.output.find("cannot write to standard output"), std::string::npos)
            << run.output;
    }
}

TEST(HostFaults, TenThousandKeystrokesAtOnceLeaveTheBufferAtFifteen) {
    HostOptions options;
    // All keys are due at time 0, and their letters run through the alphabet over and over, so the
    // text read back shows which of them were kept.
    for (int i = 0; i < 10000; ++i)
        options.keys.push_back({0, {static_cast<uint8_t>('a' + i % 26), 0}});
    ScriptedHost host(options);
    pc_reset(&host, 0);
    EXPECT_TRUE(key_pressed());
    // Checked after key_pressed, by which time the keys that are due have reached the buffer.
    EXPECT_EQ(pc.key_count, key_buffer_size);
    std::string typed;
    // Goes by the buffer's count, so read_key is called only while a key is waiting.
    while (pc.key_count > 0)
        typed += static_cast<char>(read_key());
    EXPECT_EQ(typed, "abcdefghijklmno");  // the first fifteen; the rest were lost
    // The keys that found no room are gone for good: an emptied buffer is not filled up again from
    // the rest of the list.
    EXPECT_FALSE(key_pressed());
}

// A run is vanilla when the command line, the config file or the key file asks for it; the
// key file's line makes its replay vanilla whatever the other two say, and a file without it
// does not undo what they ask.
TEST_F(NoUserConfig, VanillaComesFromTheCommandLineTheConfigFileOrTheKeyFile) {
    const std::string dir = test_dir("vanilla_options");
    const std::string on = dir + "/on.conf", off = dir + "/off.conf", said = dir + "/said.keys",
                      silent = dir + "/silent.keys";
    write_text(on, "vanilla = true\n");
    write_text(off, "vanilla = false\n");
    write_text(said, "# clock 0\n# vanilla\n@5:right\n");
    write_text(silent, "# clock 0\n@5:right\n");
    // The expected value is true if the key file has the line, and otherwise what the command line
    // says, or failing that the config file. So --vanilla beats "vanilla = false", and a silent
    // key file leaves "vanilla = true" in force.
    const struct {
        std::vector<const char*> args;
        bool vanilla;
    } cases[] = {
        {{}, false},
        {{"--vanilla"}, true},
        {{"--config", on.c_str()}, true},
        {{"--config", off.c_str()}, false},
        {{"--config", off.c_str(), "--vanilla"}, true},
        {{"--keys-file", said.c_str()}, true},
        {{"--keys-file", silent.c_str()}, false},
        {{"--keys-file", silent.c_str(), "--vanilla"}, true},
        {{"--keys-file", silent.c_str(), "--config", on.c_str()}, true},
        {{"--keys-file", said.c_str(), "--config", off.c_str()}, true},
    };
    for (const auto& c : cases) {
        // Joined only to name the case when a check fails.
        std::string args;
        for (const char* a : c.args)
            args += std::string(a) + " ";
        HostOptions options;
        std::string message;
        ASSERT_EQ(parse(c.args, options, message), ParseOutcome::run) << args << message;
        EXPECT_EQ(options.vanilla, c.vanilla) << args;
    }
    HostOptions options;
    std::string message;
    // The option can be written without a value, but one that is attached with an equals sign
    // still has to be a valid boolean.
    EXPECT_EQ(parse({"--vanilla=maybe"}, options, message), ParseOutcome::error);
}
