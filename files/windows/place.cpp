// Where an output path leads on Windows. The system follows links (symbolic links, junctions)
// itself, so the file replaced is the one its final path names: a link stays a link. A link
// that leads nowhere is refused, as the system does not say where it would lead. Devices (NUL,
// CON, CONOUT$) and pipes are told by their names; names are compared as Windows compares
// them, whatever their case.
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <vector>

#include "files/windows/system.h"

OutputPlace::System& system_of(OutputPlace& place) {
    if (!place.system) place.system = std::make_shared<OutputPlace::System>();
    return *place.system;
}

std::wstring whole_path(const std::wstring& path) {
    std::wstring whole(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetFullPathNameW(path.c_str(), static_cast<DWORD>(whole.size()), whole.data(), nullptr);
        if (n == 0) {
            failed();
            return {};
        }
        if (n < whole.size()) {
            whole.resize(n);
            return whole;
        }
        whole.resize(n);
    }
}

const char* device_kind(const std::wstring& whole) {
    if (!whole.starts_with(L"\\\\.\\") && !whole.starts_with(L"\\\\?\\")) return nullptr;
    const std::wstring rest = whole.substr(4);
    const auto starts = [&](const std::wstring& prefix) {
        return rest.size() >= prefix.size() &&
               CompareStringOrdinal(rest.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                                    static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
    };
    // A file's path in its long form (\\?\C:\..., \\?\UNC\server\...); a drive alone is its
    // volume, a device.
    if (rest.size() >= 3 && rest[1] == L':' && rest[2] == L'\\') return nullptr;
    if (starts(L"UNC\\")) return nullptr;
    if (starts(L"pipe\\")) return "a pipe";
    return "a device";
}

std::wstring in_folder(const std::wstring& folder, const std::wstring& name) {
    if (folder.empty() || folder.back() == L'\\' || folder.back() == L'/') return folder + name;
    return folder + L"\\" + name;
}

UniqueHandle open_to_look(const std::wstring& path) {
    return UniqueHandle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

FileIdentity identity_of(HANDLE handle, const std::string& name_for_a_device) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info))
        return {info.dwVolumeSerialNumber,
                static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow,
                {}};
    return {0, 0, name_for_a_device};
}

std::string folded(const std::wstring& name) {
    std::wstring capitals = name;
    if (!capitals.empty()) CharUpperBuffW(capitals.data(), static_cast<DWORD>(capitals.size()));
    return utf8_of_wide(capitals);
}

bool identity_of(const std::string& path, FileIdentity& identity) {
    if (path.empty()) return false;
    const std::wstring whole = whole_path(wide_of(path));
    if (whole.empty()) return false;
    if (device_kind(whole)) {
        identity = {0, 0, folded(whole)};
        return true;
    }
    const UniqueHandle there = open_to_look(whole);
    if (!there.valid()) return false;
    identity = identity_of(there.get(), folded(whole));
    return true;
}

namespace {

// The handle standard output (1) or error (2) writes to, or null when it has none.
HANDLE standard_handle(int fd) {
    const intptr_t handle = _get_osfhandle(fd);
    return handle == -1 || handle == -2 ? nullptr : reinterpret_cast<HANDLE>(handle);
}

// 1 or 2 when standard output or standard error has the file of identity open: replacing it
// would lose what the shell wrote to it around the run; or -1.
int standard_descriptor(const FileIdentity& file) {
    for (const int fd : {1, 2})
        if (const HANDLE handle = standard_handle(fd);
            handle && GetFileType(handle) == FILE_TYPE_DISK && identity_of(handle, "-") == file)
            return fd;
    return -1;
}

// The path of what handle has open, as the system names it after every link (\\?\C:\...).
std::wstring final_path(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(n);
    }
}

// The folder (with its last backslash, so that a drive's root stays one) and the last name.
void split(const std::wstring& whole, std::wstring& folder, std::wstring& name) {
    const std::size_t slash = whole.find_last_of(L"\\/");
    folder = slash == std::wstring::npos ? L".\\" : whole.substr(0, slash + 1);
    name = slash == std::wstring::npos ? whole : whole.substr(slash + 1);
}

}  // namespace

bool find_output_place(const std::string& path, OutputPlace& place) {
    place = OutputPlace{};
    OutputPlace::System& s = system_of(place);
    if (path == "-") {
        const HANDLE out = standard_handle(1);
        if (!out) {
            errno = EBADF;
            return false;
        }
        place.kind = OutputPlace::Kind::as_it_is;
        s.standard = 1;
        place.identity = identity_of(out, "standard output");
        return true;
    }
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    const std::wstring whole = whole_path(wide_of(path));
    if (whole.empty()) return false;
    if (device_kind(whole)) {
        place.kind = OutputPlace::Kind::as_it_is;
        s.path = whole;
        place.identity = {0, 0, folded(whole)};
        return true;
    }
    if (const UniqueHandle there = open_to_look(whole); there.valid()) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(there.get(), &info)) return failed();
        place.identity = identity_of(there.get(), {});
        if ((s.standard = standard_descriptor(place.identity)) >= 0) {
            place.kind = OutputPlace::Kind::as_it_is;
            return true;
        }
        if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            errno = EISDIR;
            return false;
        }
        // The file itself, wherever links lead.
        const std::wstring target = final_path(there.get());
        split(target.empty() ? whole : target, s.folder, s.name);
        s.attributes = info.dwFileAttributes;
        place.kind = OutputPlace::Kind::file;
        return true;
    }
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return failed();
    // Nothing there, unless a link that leads nowhere.
    if (GetFileAttributesW(whole.c_str()) != INVALID_FILE_ATTRIBUTES) {
        errno = ENOENT;
        return false;
    }
    split(whole, s.folder, s.name);
    if (s.name.empty() || s.name == L"." || s.name == L"..") {
        errno = EISDIR;
        return false;
    }
    const UniqueHandle folder = open_to_look(s.folder);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!folder.valid() || !GetFileInformationByHandle(folder.get(), &info)) return failed();
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = ENOTDIR;
        return false;
    }
    place.kind = OutputPlace::Kind::new_file;
    place.identity = identity_of(folder.get(), {});
    place.identity.name = folded(s.name);
    return true;
}

// A hard link: a file system without them (FAT) gives none, and that output cannot be put
// back, as a plain rename could not.
std::string keep_second_name(const OutputPlace& place) {
    if (place.kind != OutputPlace::Kind::file) return {};
    static std::minstd_rand numbers(
        static_cast<std::minstd_rand::result_type>(GetCurrentProcessId()));
    const OutputPlace::System& s = *place.system;
    for (int tries = 0; tries < 100; ++tries) {
        char name[32];
        std::snprintf(name, sizeof name, ".manafall-kept-%06u",
                      static_cast<unsigned>(numbers() % 1000000));
        if (CreateHardLinkW(in_folder(s.folder, wide_of(name)).c_str(),
                            in_folder(s.folder, s.name).c_str(), nullptr))
            return name;
        if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    return {};
}

void put_back(const OutputPlace& place, std::string& kept) {
    const OutputPlace::System& s = *place.system;
    if (!kept.empty()) {
        if (MoveFileExW(in_folder(s.folder, wide_of(kept)).c_str(),
                        in_folder(s.folder, s.name).c_str(), MOVEFILE_REPLACE_EXISTING))
            kept.clear();
    } else if (place.kind == OutputPlace::Kind::new_file) {
        DeleteFileW(in_folder(s.folder, s.name).c_str());
    }
}

void drop_second_name(const OutputPlace& place, const std::string& kept) {
    if (!kept.empty()) DeleteFileW(in_folder(place.system->folder, wide_of(kept)).c_str());
}
