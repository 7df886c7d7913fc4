// The program on Windows as a user meets it: its settings in %APPDATA%, the window's state in
// %LOCALAPPDATA%, screenshots in the Pictures known folder, the data beside the program; names
// in any letters on the command line; "-" and NUL as outputs; a console it was started from,
// which shows its words and whose Ctrl+C and Ctrl+Break end the run with every output complete.
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "files/files.h"
#include "host/config/config.h"
#include "host/window/window.h"
#include "tests/support/files.h"
#include "tests/support/windows/system.h"

namespace {

namespace fs = std::filesystem;

const std::string game = native_path(MANAFALL_BINARY);
const std::string data = native_path(MANAFALL_DATA_DIR);

RunResult run_game(const std::string& dir, const std::vector<std::string>& words,
                   const std::vector<std::string>& environment = {}, const Started& started = {}) {
    return run_program(dir, game, words, environment, started);
}

std::map<std::string, std::string> table;
const char* from_table(const char* name) {
    const auto it = table.find(name);
    return it == table.end() ? nullptr : it->second.c_str();
}

// The game's data files in dir, so that a run there finds them without a word.
void copy_data_into(const std::string& dir) {
    for (const char* name : {"menu.dat", "tile.dat", "maps.dat"})
        fs::copy_file(path_of(data + "\\" + name), path_of(dir + "/" + name));
}

// Waits (up to a minute) until the run has written file in dir: it is under way.
void wait_for(const std::string& dir, const std::string& file) {
    for (int i = 0; i < 1200 && !fs::exists(path_of(dir + "/" + file)); ++i)
        Sleep(50);
}

// A console of the test's own, made once and kept, which the runs it starts join: as one
// started from cmd joins cmd's. Its own events it lets pass.
BOOL WINAPI let_pass(DWORD) {
    return TRUE;
}
bool own_console() {
    static const bool made = [] {
        // Leaving a console closes the standard handles (Wine's does): the test's own output
        // stays on copies of them, where ctest reads it.
        int kept[3];
        for (int fd = 0; fd <= 2; ++fd)
            kept[fd] = _dup(fd);
        FreeConsole();
        const bool allocated = AllocConsole();
        const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
        for (int fd = 0; fd <= 2; ++fd)
            if (kept[fd] >= 0) {
                _dup2(kept[fd], fd);
                _close(kept[fd]);
                SetStdHandle(which[fd], reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
            }
        SetConsoleCtrlHandler(let_pass, TRUE);
        return allocated;
    }();
    return made;
}

// The console's screen as text, its lines' ends trimmed; false when it keeps none to read
// back.
bool screen_of_console(std::string& text) {
    const HANDLE out =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return false;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const bool read = GetConsoleScreenBufferInfo(out, &info);
    text.clear();
    std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
    for (SHORT y = 0; read && y <= info.dwCursorPosition.Y; ++y) {
        DWORD n = 0;
        ReadConsoleOutputCharacterW(out, row.data(), static_cast<DWORD>(row.size()), {0, y}, &n);
        std::wstring line = row.substr(0, n);
        line.erase(line.find_last_not_of(L' ') + 1);
        text += utf8_of_wide(line) + "\n";
    }
    CloseHandle(out);
    return read;
}

}  // namespace

TEST(WindowsPlaces, TheConfigIsInAppDataAndAPlainFileOnItsWayIsNone) {
    const std::string dir = native_path(test_dir("windows_config"));
    // A user whose name the code page could not hold.
    const std::string home = dir + "\\Zo\xC3\xAB \xE6\x97\xA5\\AppData\\Roaming";
    ASSERT_EQ(make_folders(home + "\\Manafall"), "");
    write_text(home + "\\Manafall\\manafall.conf", "max-ms = 5\n");
    write_text(dir + "\\plain", "not a folder\n");
    ASSERT_EQ(make_folders(dir + "\\other"), "");
    write_text(dir + "\\other\\Manafall", "not a folder either\n");
    const struct {
        std::string appdata;
        bool read;
    } cases[] = {{home, true}, {dir + "\\plain", false}, {dir + "\\other", false}};
    for (const auto& c : cases) {
        const RunResult run = run_game(dir, {"--print-config"}, {"APPDATA=" + c.appdata});
        EXPECT_EQ(run.status, 0) << c.appdata << ": " << run.output;
        EXPECT_EQ(run.output.find("manafall:"), std::string::npos) << "nothing to say";
        EXPECT_EQ(run.output.find("\nmax-ms = 5\n") != std::string::npos, c.read)
            << c.appdata << ": " << run.output;
    }
    // In the program: the path under %APPDATA%, and the system's own folder when the variable
    // names no absolute one.
    const char* const before = std::getenv("APPDATA");
    const std::string saved = before ? before : "";
    set_environment("APPDATA", home.c_str());
    EXPECT_EQ(default_config_path(), home + "\\Manafall\\manafall.conf");
    set_environment("APPDATA", "relative");
    EXPECT_EQ(default_config_path(),
              known_folder(KnownFolder::roaming_settings) + "\\Manafall\\manafall.conf");
    set_environment("APPDATA", before ? saved.c_str() : nullptr);
}

TEST(WindowsPlaces, TheWindowStateIsInLocalAppData) {
    const std::string local = known_folder(KnownFolder::local_settings);
    ASSERT_NE(local, "");
    const struct {
        std::map<std::string, std::string> env;
        std::string path;
    } cases[] = {
        {{{"LOCALAPPDATA", "C:\\Users\\Zo\xC3\xAB\\AppData\\Local"}},
         "C:\\Users\\Zo\xC3\xAB\\AppData\\Local\\Manafall\\window.state"},
        {{{"LOCALAPPDATA", "relative"}}, local + "\\Manafall\\window.state"},
        {{{"XDG_STATE_HOME", "C:\\s"}, {"HOME", "C:\\h"}}, local + "\\Manafall\\window.state"},
    };
    for (const auto& c : cases) {
        table = c.env;
        EXPECT_EQ(window_state_path(from_table), c.path) << c.path;
    }
}

TEST(WindowsPlaces, ScreenshotsGoToThePicturesKnownFolderNotAGuessedOne) {
    const std::string pictures = known_folder(KnownFolder::pictures);
    ASSERT_NE(pictures, "");
    EXPECT_TRUE(fs::is_directory(path_of(pictures))) << pictures;
    std::vector<std::string> notes;
    // Whatever the environment says of the user's folders.
    table = {{"USERPROFILE", "C:\\elsewhere"},
             {"HOME", "C:\\elsewhere"},
             {"XDG_PICTURES_DIR", "C:\\elsewhere"}};
    EXPECT_EQ(screenshot_folder("", from_table, notes), pictures + "\\Manafall");
    EXPECT_EQ(screenshot_folder("D:\\shots", from_table, notes), "D:\\shots");
    EXPECT_TRUE(notes.empty());
}

TEST(WindowsPlaces, TheDataIsFoundBesideTheProgram) {
    const std::string dir = native_path(test_dir("windows_installed"));
    const std::string bin = dir + "\\Program Files\\Manafall";
    ASSERT_EQ(make_folders(bin), "");
    fs::copy_file(path_of(game), path_of(bin + "\\manafall.exe"));
    for (const char* name : {"menu.dat", "tile.dat", "maps.dat"})
        fs::copy_file(path_of(data + "\\" + name), path_of(bin + "\\" + name));
    ASSERT_EQ(make_folders(dir + "\\elsewhere"), "");
    const std::vector<std::string> run = {"--headless",           "--max-ms",   "4000",   "--keys",
                                          "@100:esc,@3000:enter", "--snapshot", "end.raw"};
    const RunResult installed = run_program(dir + "\\elsewhere", bin + "\\manafall.exe", run, {});
    EXPECT_EQ(installed.status, 0) << installed.output;
    EXPECT_EQ(installed.output, "manafall: game data from " + bin + "\n");
    std::vector<std::string> given = run;
    given.insert(given.end(), {"--data", data});
    const RunResult built = run_game(dir, given);
    EXPECT_EQ(built.status, 0) << built.output;
    EXPECT_EQ(read_file(dir + "\\elsewhere\\end.raw"), read_file(dir + "\\end.raw"));
    EXPECT_EQ(read_file(dir + "\\end.raw").size(), 65536u + 768u);
}

TEST(WindowsCommandLine, NamesInAnyLettersAreTakenAsTheyAre) {
    const std::string dir = test_dir("windows_letters");
    const std::string folder = "\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD1\x8B \xE6\x97\xA5";
    ASSERT_EQ(make_folders(dir + "/" + folder), "");
    write_text(dir + "/" + folder + "/\xC3\xA9t\xC3\xA9.keys", "# clock 7\n@100:esc\n");
    const RunResult run =
        run_game(dir, {"--headless", "--max-ms", "500", "--data", data, "--keys-file",
                       folder + "/\xC3\xA9t\xC3\xA9.keys", "--trace", folder + "/\xE2\x82\xAC.txt",
                       "--snapshot", folder + "/\xC3\xB1.png"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(
        files_in(dir + "/" + folder),
        (std::vector<std::string>{"\xC3\xA9t\xC3\xA9.keys", "\xC3\xB1.png", "\xE2\x82\xAC.txt"}));
    EXPECT_NE(read_text(dir + "/" + folder + "/\xE2\x82\xAC.txt").find("0 seed 7\n"),
              std::string::npos);
}

TEST(WindowsOutputs, DashIsStandardOutputByteForByteAndNulTakesAnything) {
    const std::string dir = test_dir("windows_dash");
    copy_data_into(dir);
    const std::vector<std::string> run = {"--headless", "--max-ms", "3000"};
    std::vector<std::string> to_file = run, to_dash = run;
    to_file.insert(to_file.end(), {"--trace", "t.txt"});
    to_dash.insert(to_dash.end(), {"--trace", "-"});
    ASSERT_EQ(run_game(dir, to_file).status, 0);
    const RunResult dash = run_game(dir, to_dash);
    EXPECT_EQ(dash.status, 0);
    EXPECT_TRUE(dash.output == read_text(dir + "/t.txt")) << "the trace on standard output";
    EXPECT_EQ(dash.output.find('\r'), std::string::npos);
    // The program's own words on standard output too.
    const RunResult help = run_game(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("Keys in the game:\n"), std::string::npos);
    EXPECT_EQ(help.output.find('\r'), std::string::npos);

    std::vector<std::string> to_nul = run;
    to_nul.insert(to_nul.end(), {"--trace", "NUL", "--record", "r.gif"});
    const RunResult nul = run_game(dir, to_nul);
    EXPECT_EQ(nul.status, 0) << nul.output;
    EXPECT_EQ(nul.output, "");
    // Two outputs on one device are one file, as on Linux.
    std::vector<std::string> twice = run;
    twice.insert(twice.end(), {"--trace", "NUL", "--snapshot", "nul"});
    const RunResult refused = run_game(dir, twice);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.output, "manafall: --trace NUL and --snapshot nul are the same file\n");
    EXPECT_EQ(files_in(dir),
              (std::vector<std::string>{"maps.dat", "menu.dat", "r.gif", "t.txt", "tile.dat"}));
}

TEST(WindowsOutputs, TwoNamesOfOneFileAreRefusedWhateverTheirCase) {
    const std::string dir = test_dir("windows_same_file");
    const RunResult run = run_game(dir, {"--headless", "--max-ms", "100", "--data", data, "--trace",
                                         "Run.txt", "--record-keys", "run.TXT"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output,
              "manafall: --trace Run.txt and --record-keys run.TXT are the same file\n");
    EXPECT_TRUE(files_in(dir).empty());
}

TEST(WindowsConsole, AProgramOfTheWindowWritesToTheConsoleItWasStartedFrom) {
    ASSERT_TRUE(own_console());
    std::string screen;
    if (!screen_of_console(screen))
        GTEST_SKIP() << "this console keeps no screen to read back (Wine's, without a display)";
    // Started as cmd starts it: with no standard handles of its own.
    std::wstring line = L"\"" + wide_of(game) + L"\" --version";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process));
    WaitForSingleObject(process.hProcess, 60000);
    DWORD status = 255;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(status, 0u);
    ASSERT_TRUE(screen_of_console(screen));
    EXPECT_NE(screen.find("manafall 0."), std::string::npos) << screen;
}

// A long run in the menu, recorded, sent the console's event once under way: it ends with the
// event's status, every output complete and nothing left beside them. False when the console
// would not send the event.
bool ended_by(DWORD event, int status, const std::string& name) {
    const std::string dir = test_dir(name);
    bool sent = false;
    const RunResult run =
        run_game(dir,
                 {"--headless", "--max-ms", "100000000", "--data", data, "--keys", "esc", "--trace",
                  "t.txt", "--snapshot", "e.raw", "--snapshot-at", "0:under_way.raw", "--record",
                  "r.gif", "--record-keys", "k.keys"},
                 {}, [&](HANDLE process, DWORD) {
                     wait_for(dir, "under_way.raw");
                     sent = GenerateConsoleCtrlEvent(event, 0);
                     if (!sent) TerminateProcess(process, 255);
                 });
    if (!sent) return false;
    EXPECT_EQ(run.status, status) << run.output;
    EXPECT_TRUE(read_text(dir + "/t.txt").ends_with(" exit " + std::to_string(status) + "\n"));
    EXPECT_EQ(read_file(dir + "/e.raw").size(), 65536u + 768u);
    const std::vector<uint8_t> gif = read_file(dir + "/r.gif");
    EXPECT_TRUE(gif.size() > 6 && gif.back() == 0x3B) << "the GIF has its trailer";
    EXPECT_NE(read_text(dir + "/k.keys").find("# max-ms "), std::string::npos);
    EXPECT_EQ(files_in(dir),
              (std::vector<std::string>{"e.raw", "k.keys", "r.gif", "t.txt", "under_way.raw"}))
        << "nothing left beside them";
    return true;
}

TEST(WindowsConsole, CtrlCEndsTheRunWithEveryOutputComplete) {
    ASSERT_TRUE(own_console());
    EXPECT_TRUE(ended_by(CTRL_C_EVENT, 130, "windows_ctrl_c")) << "the console sent no Ctrl+C";
}

TEST(WindowsConsole, CtrlBreakEndsTheRunWithEveryOutputComplete) {
    ASSERT_TRUE(own_console());
    if (!ended_by(CTRL_BREAK_EVENT, 149, "windows_ctrl_break"))
        GTEST_SKIP() << "this console sends no Ctrl+Break (Wine's sends Ctrl+C alone)";
}
