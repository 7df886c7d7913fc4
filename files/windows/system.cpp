// The system's names on Windows: the program's UTF-8 turned into the system's wide text at each
// call and back, the command line and the environment read in wide text, and the standard
// streams of a program of the window (which Windows starts with none).
#include "files/windows/system.h"

#include <fcntl.h>
#include <io.h>
#include <shlobj.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

int errno_of(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_BAD_PATHNAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_CANNOT_MAKE:
        case ERROR_DELETE_PENDING:
            return EACCES;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_PIPE_BUSY:
        case ERROR_BUSY:
            return EBUSY;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BUFFER_OVERFLOW:
            return ENAMETOOLONG;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_INVALID_HANDLE:
            return EBADF;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
            return EPIPE;
        case ERROR_CANT_RESOLVE_FILENAME:
            return ELOOP;
        case ERROR_NOT_READY:
            return ENXIO;
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_PARAMETER:
        case ERROR_INVALID_FUNCTION:
        case ERROR_NOT_SUPPORTED:
            return EINVAL;
        default:
            return EIO;
    }
}

bool failed() {
    errno = errno_of(GetLastError());
    return false;
}

void UniqueHandle::reset(HANDLE handle) {
    if (valid()) CloseHandle(handle_);
    handle_ = handle;
}

std::wstring wide_of(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
    return wide;
}

std::string utf8_of_wide(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

// The standard library's narrow paths are in the code page: only its wide ones hold every name.
std::filesystem::path path_of(const std::string& path) {
    return std::filesystem::path(wide_of(path));
}

std::string utf8_of(const std::filesystem::path& path) {
    return utf8_of_wide(path.wstring());
}

const char* environment(const char* name) {
    static std::mutex lock;
    static std::map<std::string, std::string> values;  // its nodes stay where they are
    const std::wstring wide = wide_of(name);
    std::wstring value(256, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n =
            GetEnvironmentVariableW(wide.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return nullptr;
        if (n < value.size()) {
            value.resize(n);
            break;
        }
        value.resize(n);
    }
    const std::lock_guard<std::mutex> held(lock);
    std::string& kept = values[name];
    kept = utf8_of_wide(value);
    return kept.c_str();
}

std::string program_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    return utf8_of(std::filesystem::path(path).parent_path());
}

void utf8_command_line(int& argc, char**& argv) {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words) return;
    static std::vector<std::string> utf8;
    static std::vector<char*> pointers;
    utf8.clear();
    for (int i = 0; i < count; ++i)
        utf8.push_back(utf8_of_wide(words[i]));
    LocalFree(words);
    pointers.clear();
    for (std::string& word : utf8)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    argc = count;
    argv = pointers.data();
}

void binary_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd)
        _setmode(fd, _O_BINARY);
}

namespace {

// Where standard error goes when it has nowhere else: a file of its own that the system removes
// with the program, read back by unseen_messages.
HANDLE unseen = INVALID_HANDLE_VALUE;

HANDLE file_for_unseen_messages() {
    wchar_t folder[MAX_PATH + 1];
    wchar_t path[MAX_PATH + 1];
    if (!GetTempPathW(MAX_PATH + 1, folder) || !GetTempFileNameW(folder, L"mfl", 0, path))
        return INVALID_HANDLE_VALUE;
    const HANDLE file = CreateFileW(
        path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &unseen, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
    return file;
}

// Whether the C library's descriptor has a handle: a program of the window started from a
// console, or by a double click, has none (-2), where a console program has the console's.
bool has_handle(int fd) {
    const intptr_t handle = _get_osfhandle(fd);
    return handle != -1 && handle != -2 && handle != 0;
}

// Puts descriptor fd, its stdio stream and the system's standard handle on handle.
void hold_on(int fd, std::FILE* stream, HANDLE handle) {
    const int opened =
        _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | (fd ? _O_WRONLY : 0));
    if (opened < 0) {
        CloseHandle(handle);
        return;
    }
    if (opened != fd) {
        _dup2(opened, fd);
        _close(opened);
    }
    // A stream whose descriptor had no handle at the start was left without one (-2): it
    // cannot be opened again (freopen refuses it), so it is given its descriptor back.
    if (_fileno(stream) != fd) {
#ifdef _UCRT
        std::freopen("NUL", fd ? "wb" : "rb", stream);
#else
        stream->_file = fd;
#endif
    }
    const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    SetStdHandle(which[fd], reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}

}  // namespace

// The program of the window has no console of its own (none opens when it is double-clicked).
// Started from one (cmd, PowerShell) it joins its parent's, so that Ctrl+C and the console's
// closing reach it as they reach a console program, and writes there what was not handed to it
// (its messages, --help, outputs to "-"); what was handed to it (a pipe, a file) it uses as it
// is. Standard error with nowhere to go is kept for unseen_messages; the rest goes to NUL. A
// console program has its console already, and keeps it.
void prepare_standard_streams() {
    const bool joined = AttachConsole(ATTACH_PARENT_PROCESS);
    const bool console = joined || GetLastError() == ERROR_ACCESS_DENIED;
    if (joined) {
        // The program writes UTF-8: the console it joined shows it as such while it runs, and
        // gets its own code page back at the end.
        static const UINT code_page = GetConsoleOutputCP();
        SetConsoleOutputCP(CP_UTF8);
        std::atexit([] { SetConsoleOutputCP(code_page); });
    }
    std::FILE* const streams[] = {stdin, stdout, stderr};
    for (int fd = 0; fd <= 2; ++fd) {
        if (has_handle(fd)) continue;
        HANDLE handle = INVALID_HANDLE_VALUE;
        if (fd != 0 && console)
            handle =
                CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE && fd == 2) handle = file_for_unseen_messages();
        if (handle == INVALID_HANDLE_VALUE)
            handle =
                CreateFileW(L"NUL", fd ? GENERIC_WRITE : GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle != INVALID_HANDLE_VALUE) hold_on(fd, streams[fd], handle);
    }
    binary_standard_streams();
}

std::string unseen_messages() {
    if (unseen == INVALID_HANDLE_VALUE) return {};
    std::fflush(stderr);
    std::string text(64 << 10, '\0');
    OVERLAPPED start{};
    DWORD n = 0;
    if (!ReadFile(unseen, text.data(), static_cast<DWORD>(text.size()), &n, &start)) n = 0;
    text.resize(n);
    return text;
}

std::string make_folders(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(path_of(folder), error);
    return error ? error.message() : std::string();
}

bool make_new_file(const std::string& path) {
    const UniqueHandle file(CreateFileW(wide_of(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.valid() || failed();
}

bool remove_file(const std::string& path) {
    return DeleteFileW(wide_of(path).c_str()) || failed();
}

std::string known_folder(KnownFolder folder) {
    const KNOWNFOLDERID* const ids[] = {&FOLDERID_RoamingAppData, &FOLDERID_LocalAppData,
                                        &FOLDERID_Pictures};
    wchar_t* path = nullptr;
    std::string found;
    if (SHGetKnownFolderPath(*ids[static_cast<int>(folder)], 0, nullptr, &path) == S_OK)
        found = utf8_of_wide(path);
    CoTaskMemFree(path);
    return found;
}
