// Outputs appear complete or not at all on Windows too: each is written to a temporary file in
// the folder of its place and renamed onto it when done (MoveFileExW, replacing what is there),
// held by its writer until then. The temporary file is marked for deletion from the moment it
// is made until its rename, so that the system removes it however the program ends (Ctrl+C, a
// fault, TerminateProcess); it is shared with no other writer, so that a later run can tell
// one that a writer holds.
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "files/windows/system.h"

namespace {

// A short name of fixed length, so that it fits wherever the name it stands in for does.
constexpr std::size_t temporary_length = sizeof temporary_prefix - 1 + 6;

// The temporary files open now, each by the handle its writer renames it through, for
// remove_temporary_files. An entry is filled in before it is marked used.
struct Temporary {
    std::atomic<bool> used{false};
    HANDLE handle = INVALID_HANDLE_VALUE;
};
Temporary temporaries[16];

// Whether the system removes the file when its last handle closes.
bool mark_for_deletion(HANDLE file, bool removed) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = removed;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

// A new name for a temporary file, of letters and digits.
std::wstring new_name() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static uint64_t count = 0;
    uint64_t random = 0;
    try {
        std::random_device device;
        random = static_cast<uint64_t>(device()) << 32 | device();
    } catch (const std::exception&) {
        random = GetTickCount64() ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 40) ^
                 ++count * 0x9E3779B97F4A7C15u;
    }
    std::string name = temporary_prefix;
    for (std::size_t i = name.size(); i < temporary_length; ++i, random /= 62)
        name += letters[random % 62];
    return wide_of(name);
}

// Makes a temporary file in folder, after removing the stale ones there, with the attributes
// of the file it replaces (hidden, system ...). The writer's handle to it, and its entry with a
// second handle that holds it until its rename, and its path; or an invalid handle with errno
// set. A file the caller renames itself after closing it (open_beside) is not marked for
// deletion, and is shared with the caller's writes too.
HANDLE make_temporary(const std::wstring& folder, DWORD attributes, int& entry, bool renamed_here,
                      std::wstring& path) {
    remove_stale_temporaries(folder);
    int free = 0;
    while (free < static_cast<int>(std::size(temporaries)) && temporaries[free].used)
        ++free;
    if (free == static_cast<int>(std::size(temporaries))) {
        errno = EMFILE;
        return INVALID_HANDLE_VALUE;
    }
    const DWORD kept = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                     FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    const DWORD share = renamed_here ? FILE_SHARE_READ | FILE_SHARE_DELETE
                                     : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE file = INVALID_HANDLE_VALUE;
    std::wstring name;
    for (int tries = 0; tries < 100 && file == INVALID_HANDLE_VALUE; ++tries) {
        name = in_folder(folder, new_name());
        file = CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, share, nullptr, CREATE_NEW,
                           kept ? kept : FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        failed();
        return file;
    }
    if (renamed_here) mark_for_deletion(file, true);
    HANDLE second = INVALID_HANDLE_VALUE;
    if (!DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &second, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        failed();
        const int error = errno;
        if (!renamed_here) DeleteFileW(name.c_str());
        CloseHandle(file);
        errno = error;
        return INVALID_HANDLE_VALUE;
    }
    Temporary& t = temporaries[free];
    t.handle = second;
    t.used = true;
    entry = free;
    path = name;
    return file;
}

// Removes the temporary file of entry (unless it was renamed) and frees the entry.
void drop_temporary(int entry, bool remove) {
    Temporary& t = temporaries[entry];
    if (remove) mark_for_deletion(t.handle, true);
    t.used = false;
    CloseHandle(t.handle);
    t.handle = INVALID_HANDLE_VALUE;
}

// Renames the temporary file of entry, at temporary, onto target, while it is still held: the
// writer shares it with a rename alone.
bool rename_temporary(int entry, const std::wstring& temporary, const std::wstring& target) {
    const HANDLE file = temporaries[entry].handle;
    if (!mark_for_deletion(file, false)) return failed();
    if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    failed();
    const int error = errno;
    mark_for_deletion(file, true);
    errno = error;
    return false;
}

}  // namespace

std::FILE* stream_on(HANDLE handle, const char* mode) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_WRONLY);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, mode);
    if (!file) _close(fd);
    return file;
}

std::FILE* open_as_it_is(const std::wstring& path) {
    const HANDLE device =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) {
        failed();
        return nullptr;
    }
    return stream_on(device, "wb");
}

void remove_temporary_files() {
    for (Temporary& t : temporaries)
        if (t.used) mark_for_deletion(t.handle, true);
}

struct OutputFile::State {
    std::FILE* file = nullptr;
    OutputPlace place;
    int temporary = -1;  // its entry among the temporary files, or -1 written as it is
    std::wstring temporary_path;

    // Writes out and closes the stream; false with errno set when any write failed.
    bool close_file() {
        errno = 0;
        const bool written = std::fflush(file) == 0 && !std::ferror(file);
        const int error = errno;
        const bool closed = std::fclose(file) == 0;
        file = nullptr;
        if (written && closed) return true;
        // A write that failed and left no reason of its own (its buffer was dropped).
        errno = written ? errno : error != 0 ? error : EIO;
        return false;
    }
};

OutputFile::OutputFile() : state_(std::make_unique<State>()) {}

OutputFile::~OutputFile() {
    discard();
}

std::FILE* OutputFile::file() const {
    return state_->file;
}

bool OutputFile::open(const std::string& path, Takes takes) {
    discard();
    State& s = *state_;
    if (!find_output_place(path, s.place)) return false;
    const OutputPlace::System& place = *s.place.system;
    if (takes == Takes::only_a_file && s.place.kind == OutputPlace::Kind::as_it_is) {
        s.place = {};
        errno = EEXIST;
        return false;
    }
    if (s.place.kind != OutputPlace::Kind::as_it_is) {
        const HANDLE file =
            make_temporary(place.folder, place.attributes, s.temporary, true, s.temporary_path);
        if (file != INVALID_HANDLE_VALUE) s.file = stream_on(file, "wb");
    } else if (place.standard >= 0) {
        HANDLE copy = INVALID_HANDLE_VALUE;
        if (DuplicateHandle(GetCurrentProcess(),
                            reinterpret_cast<HANDLE>(_get_osfhandle(place.standard)),
                            GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
            s.file = stream_on(copy, "wb");
        else
            failed();
    } else {
        s.file = open_as_it_is(place.path);
    }
    if (!s.file) {
        const int error = errno;
        discard();
        errno = error;
        return false;
    }
    return true;
}

bool OutputFile::finish() {
    State& s = *state_;
    if (!s.file) {
        errno = EBADF;
        return false;
    }
    bool done = s.close_file();
    if (done && s.temporary >= 0) {
        done = rename_temporary(s.temporary, s.temporary_path,
                                in_folder(s.place.system->folder, s.place.system->name));
        drop_temporary(s.temporary, !done);
        s.temporary = -1;
    }
    const int error = errno;
    discard();
    errno = error;
    return done;
}

void OutputFile::discard() {
    State& s = *state_;
    if (s.temporary >= 0) drop_temporary(s.temporary, true);
    s.temporary = -1;
    if (s.file) {
        std::fclose(s.file);
        s.file = nullptr;
    }
    s.place = {};
}

bool output_can_be_written(const std::string&, const OutputPlace& at) {
    const OutputPlace::System& place = *at.system;
    // A device or a pipe is not opened: a pipe's server would see its end.
    if (at.kind == OutputPlace::Kind::as_it_is) return true;
    if (at.kind == OutputPlace::Kind::file) {
        if (place.attributes & FILE_ATTRIBUTE_READONLY) {
            errno = EACCES;
            return false;
        }
        // What the final rename needs of the file it replaces: that it may be deleted, and that
        // no program holds it open without letting it go.
        const UniqueHandle file(CreateFileW(in_folder(place.folder, place.name).c_str(), DELETE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                                            nullptr));
        if (!file.valid()) return failed();
    }
    int entry = -1;
    std::wstring made;
    const HANDLE file = make_temporary(place.folder, 0, entry, true, made);
    if (file == INVALID_HANDLE_VALUE) return false;
    drop_temporary(entry, true);
    CloseHandle(file);
    return true;
}

std::FILE* open_beside(const std::string& path, const char* mode, std::string& temp) {
    temp.clear();
    if (path.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    const std::wstring whole = whole_path(wide_of(path));
    if (whole.empty()) return nullptr;
    // A device or a pipe is written as it is: renaming a file onto it cannot be done.
    if (device_kind(whole)) return open_as_it_is(whole);
    const DWORD attributes = GetFileAttributesW(whole.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = EISDIR;
        return nullptr;
    }
    const std::filesystem::path parent = path_of(path).parent_path();
    const std::wstring folder = parent.empty() ? L"." : parent.wstring();
    int entry = -1;
    std::wstring made;
    const HANDLE file = make_temporary(
        folder, attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes, entry, false, made);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    // Held until the program ends, since the caller renames it after closing it.
    temporaries[entry].used = false;
    temp = utf8_of_wide(made);
    std::FILE* stream = stream_on(file, mode);
    if (!stream) {
        const int error = errno;
        DeleteFileW(made.c_str());
        temp.clear();
        errno = error;
    }
    return stream;
}
