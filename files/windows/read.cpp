// Reading a regular file without waiting on Windows: a device or a pipe is told by its name and
// never opened (opening a pipe would take its server's connection), and of what is opened only
// a regular file on a disk is read.
#include <algorithm>
#include <cerrno>

#include "files/windows/system.h"

namespace {

// What the handle has open when it is not a regular file, or null.
const char* kind_of(HANDLE handle) {
    switch (GetFileType(handle)) {
        case FILE_TYPE_DISK: {
            BY_HANDLE_FILE_INFORMATION info{};
            if (GetFileInformationByHandle(handle, &info) &&
                (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                return "a folder";
            return nullptr;
        }
        case FILE_TYPE_PIPE:
            return "a pipe";
        case FILE_TYPE_CHAR:
            return "a device";
        default:
            return "not a plain file";
    }
}

// Fills got.bytes from offset on, and keeps as many as the file held.
void read_at(HANDLE file, uint64_t offset, FileRead& got) {
    std::size_t done = 0;
    while (done < got.bytes.size()) {
        const uint64_t at = offset + done;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        const DWORD asked =
            static_cast<DWORD>(std::min<std::size_t>(got.bytes.size() - done, 1 << 30));
        DWORD n = 0;
        if (!ReadFile(file, got.bytes.data() + done, asked, &n, &where)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            got.failure = FileRead::Failure::read;
            got.error = errno_of(GetLastError());
            break;
        }
        if (n == 0) break;  // it shrank while it was read: what is there is what it holds
        done += n;
    }
    got.bytes.resize(done);
}

}  // namespace

FileRead read_regular_file(const std::string& path, uint64_t offset, std::size_t limit,
                           Longer longer) {
    FileRead got;
    const std::wstring whole = path.empty() ? std::wstring() : whole_path(wide_of(path));
    if (whole.empty()) {
        got.failure = FileRead::Failure::open;
        got.error = path.empty() ? ENOENT : errno;
        return got;
    }
    if (const char* kind = device_kind(whole)) {
        got.failure = FileRead::Failure::not_regular;
        got.kind = kind;
        return got;
    }
    const UniqueHandle file(CreateFileW(
        whole.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) {
        got.failure = FileRead::Failure::open;
        got.error = errno_of(GetLastError());
        return got;
    }
    LARGE_INTEGER size{};
    if (const char* kind = kind_of(file.get())) {
        got.failure = FileRead::Failure::not_regular;
        got.kind = kind;
    } else if (!GetFileSizeEx(file.get(), &size)) {
        got.failure = FileRead::Failure::read;
        got.error = errno_of(GetLastError());
    } else {
        got.size = static_cast<uint64_t>(size.QuadPart);
        const uint64_t after = offset < got.size ? got.size - offset : 0;
        if (after > limit && longer == Longer::refuse) {
            got.failure = FileRead::Failure::too_long;
        } else {
            got.bytes.resize(static_cast<std::size_t>(std::min<uint64_t>(after, limit)));
            read_at(file.get(), offset, got);
        }
    }
    return got;
}

const char* not_a_file(const std::string& path) {
    if (path.empty()) return nullptr;
    const std::wstring whole = whole_path(wide_of(path));
    if (whole.empty()) return nullptr;
    if (const char* kind = device_kind(whole)) return kind;
    const UniqueHandle there = open_to_look(whole);
    return there.valid() ? kind_of(there.get()) : nullptr;
}
