// Inside files/windows: what its parts share, on a system of handles, wide paths and share
// modes.
#pragma once

#include <windows.h>

#include <string>

#include "files/files.h"

// The errno that stands for a system error, as the other systems' calls would have set it.
int errno_of(DWORD error);
// Sets errno from the last system error; returns false, for `return failed();`.
bool failed();

// A handle that is closed with its owner.
class UniqueHandle {
  public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        reset(other.release());
        return *this;
    }
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE release() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }
    void reset(HANDLE handle = INVALID_HANDLE_VALUE);  // closes the one held, if any

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

struct OutputPlace::System {
    std::wstring folder;   // new_file, file: the folder the file goes in, as a whole path
    std::wstring name;     // its name there
    std::wstring path;     // as_it_is: the device or pipe, as a whole path
    DWORD attributes = 0;  // file: what it has (hidden, system ...), given to its replacement
    int standard = -1;     // as_it_is: 1 or 2 when it is standard output or error
};

// The place's part of the system, made when it is missing.
OutputPlace::System& system_of(OutputPlace& place);

// path as a whole path (GetFullPathNameW), or empty with errno set.
std::wstring whole_path(const std::wstring& path);
// What a whole path names when it is on no disk: "a pipe" (\\.\pipe\...) or "a device" (NUL,
// CON, CONOUT$, COM1 ...); null for a path of a file system. Told by name alone: opening a
// pipe would take one of its server's connections.
const char* device_kind(const std::wstring& whole);
// folder\name.
std::wstring in_folder(const std::wstring& folder, const std::wstring& name);
// A handle to what path leads to, links followed, opened only to look at it (a folder too).
UniqueHandle open_to_look(const std::wstring& path);
// The identity of what handle has open: its volume and file number, or for a device or a pipe
// the name it is known by.
FileIdentity identity_of(HANDLE handle, const std::string& name_for_a_device);
// A name as its folder compares it: in capitals, as Windows ignores case.
std::string folded(const std::wstring& name);

// Opens what path leads to for writing as it is (a device, a pipe), and the stream on it; null
// with errno set.
std::FILE* open_as_it_is(const std::wstring& path);
// The stream that writes to handle (which it then owns), binary; null with errno set.
std::FILE* stream_on(HANDLE handle, const char* mode);

// Removes the temporary files in folder that no running program holds: those a run killed
// outright (TerminateProcess, the machine going down) left there, if any did. Once for each
// folder in a run, before its own temporary files there; every writer calls it.
void remove_stale_temporaries(const std::wstring& folder);
