// Commands for the tests on Windows: programs started with their words as CommandLineToArgvW
// takes them back, in a folder of the test's own, their output and errors caught through one
// pipe, and no user's config or window state.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <optional>
#include <thread>

#include "files/files.h"
#include "tests/support/files.h"
#include "tests/support/windows/system.h"

namespace {

// A word as the command line holds it for CommandLineToArgvW.
std::wstring quoted(const std::wstring& word) {
    if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) return word;
    std::wstring text = L"\"";
    std::size_t slashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        text.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        text += c;
    }
    text.append(slashes * 2, L'\\');
    return text + L"\"";
}

// The words of text as a POSIX shell splits them: blanks between words, quotes around parts
// of one, a backslash taking the character after it.
std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else if (c == '\'') {
            const std::size_t end = text.find('\'', i + 1);
            word += text.substr(i + 1, end - i - 1);
            i = end == std::string::npos ? text.size() : end;
            in_word = true;
        } else if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\' && i + 1 < text.size()) ++i;
                word += text[i];
            }
            in_word = true;
        } else {
            if (c == '\\' && i + 1 < text.size()) ++i;
            word += text[i];
            in_word = true;
        }
    }
    if (in_word) words.push_back(word);
    return words;
}

// The environment of this process, changed: "NAME=value" sets, "NAME=" alone unsets.
std::wstring environment_block(const std::vector<std::string>& changes) {
    struct NoCase {
        bool operator()(const std::wstring& a, const std::wstring& b) const {
            return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
        }
    };
    std::map<std::wstring, std::wstring, NoCase> variables;
    wchar_t* all = GetEnvironmentStringsW();
    for (const wchar_t* p = all; *p; p += wcslen(p) + 1) {
        const std::wstring line = p;
        const std::size_t equals = line.find(L'=', 1);  // "=C:=C:\..." names start with =
        if (equals != std::wstring::npos)
            variables[line.substr(0, equals)] = line.substr(equals + 1);
    }
    FreeEnvironmentStringsW(all);
    for (const std::string& change : changes) {
        const std::wstring line = wide_of(change);
        const std::size_t equals = line.find(L'=');
        if (equals == std::wstring::npos) continue;
        if (equals + 1 == line.size())
            variables.erase(line.substr(0, equals));
        else
            variables[line.substr(0, equals)] = line.substr(equals + 1);
    }
    std::wstring block;
    for (const auto& [name, value] : variables)
        block += name + L"=" + value + L'\0';
    return block + L'\0';
}

}  // namespace

RunResult run_program(const std::string& dir, const std::string& program,
                      const std::vector<std::string>& words,
                      const std::vector<std::string>& environment, const Started& started) {
    RunResult result{-1, {}};
    const std::string no_user = native_path(MANAFALL_TEST_TMP "/no-user-config-folder");
    std::vector<std::string> changes = {"APPDATA=" + no_user, "LOCALAPPDATA=" + no_user};
    changes.insert(changes.end(), environment.begin(), environment.end());
    std::wstring line = quoted(wide_of(program));
    for (const std::string& word : words)
        line += L" " + quoted(wide_of(word));
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inherited, 0)) return result;
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherited, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = write;
    startup.hStdError = write;
    PROCESS_INFORMATION process{};
    std::wstring block = environment_block(changes);
    const std::wstring folder = wide_of(native_path(dir));
    const bool made =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                       block.data(), folder.c_str(), &startup, &process);
    CloseHandle(write);
    CloseHandle(nothing);
    if (!made) {
        CloseHandle(read);
        result.output = "cannot start " + program;
        return result;
    }
    // Its output is read as it comes, so that it never waits on a full pipe, until it has ended
    // and all it wrote is read: a program it started (Wine's desktop, for a window) may hold
    // the pipe open long after.
    std::atomic<bool> ended = false;
    std::thread reader([&] {
        char chunk[4096];
        for (;;) {
            DWORD waiting = 0, n = 0;
            if (!PeekNamedPipe(read, nullptr, 0, nullptr, &waiting, nullptr)) break;
            if (waiting == 0) {
                if (ended) break;
                Sleep(5);
                continue;
            }
            if (!ReadFile(read, chunk, std::min<DWORD>(waiting, sizeof chunk), &n, nullptr)) break;
            result.output.append(chunk, n);
        }
    });
    if (started) started(process.hProcess, process.dwProcessId);
    // A run still going after two minutes is stopped, and fails.
    if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 255);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    ended = true;
    reader.join();
    CloseHandle(read);
    DWORD status = 255;
    GetExitCodeProcess(process.hProcess, &status);
    result.status = static_cast<int>(status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

RunResult run_command(const std::string& command) {
    return run_program(".", "cmd.exe", {"/c", command}, {});
}

RunResult run_manafall(const std::string& dir, const std::string& arguments,
                       const std::string& environment) {
    std::vector<std::string> assignments = words_of(environment);
    return run_program(dir, native_path(MANAFALL_BINARY), words_of(arguments), assignments);
}

RunResult run_data_tool(const std::string& arguments, const std::string& dir) {
    return run_program(dir, native_path(MANAFALL_DATA_TOOL), words_of(arguments), {});
}

void set_environment(const char* name, const char* value) {
    // The C library's copy too, which getenv reads (an empty value unsets).
    _wputenv_s(wide_of(name).c_str(), value ? wide_of(value).c_str() : L"");
}

bool make_fifo(const std::string&, unsigned) {
    return false;  // a pipe of Windows lives in \\.\pipe\, never in a folder
}

bool running_as_root() {
    return false;
}

std::string native_path(const std::string& path) {
    const std::wstring wide = wide_of(path);
    std::wstring whole(32768, L'\0');
    const DWORD n =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(whole.size()), whole.data(), nullptr);
    if (n == 0 || n >= whole.size()) return path;
    whole.resize(n);
    return utf8_of_wide(whole);
}

const char* const config_home_variable = "APPDATA";

std::string default_config_in(const std::string& config_home) {
    return config_home + "\\Manafall\\manafall.conf";
}

// A scratch file in the tests' own folder, gone when closed.
struct Capture::Stream {
    std::string path;
};

Capture::Capture() : stream_(std::make_unique<Stream>()) {
    static int count = 0;
    stream_->path = MANAFALL_TEST_TMP "/capture-" + std::to_string(GetCurrentProcessId()) + "-" +
                    std::to_string(++count);
    file_ = _wfopen(wide_of(stream_->path).c_str(), L"w+bD");
}

Capture::~Capture() {
    if (file_) std::fclose(file_);
}

std::string Capture::text() {
    std::string text;
    if (!file_) return text;
    std::fflush(file_);
    std::rewind(file_);
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file_)) > 0;)
        text.append(chunk, n);
    std::fclose(file_);
    file_ = nullptr;
    return text;
}

std::string make_pipe(const std::string&) {
    static int count = 0;
    const std::string name = "\\\\.\\pipe\\manafall-tests-" +
                             std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count);
    const HANDLE pipe = CreateNamedPipeW(wide_of(name).c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE,
                                         1, 4096, 4096, 0, nullptr);
    return pipe == INVALID_HANDLE_VALUE ? std::string() : name;  // held while the tests run
}

const char* const state_home_variable = "LOCALAPPDATA";

std::string window_state_in(const std::string& state_home) {
    return state_home + "\\Manafall\\window.state";
}

const char* const null_device = "NUL";
