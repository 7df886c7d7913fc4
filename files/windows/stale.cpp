// Temporary files that no writer holds any more. The system removes a writer's own however it
// ends, as they are marked for deletion until renamed; one left all the same (a file system that
// cannot mark them) is removed by a later run that writes into the same folder. A writer shares
// its file with no one who would delete it: one that can be opened to be deleted, shared with
// no one, is nobody's.
#include <vector>

#include "files/windows/system.h"

namespace {

// Removes name in folder if it is a file (not a link) that nobody holds.
void remove_if_stale(const std::wstring& folder, const wchar_t* name) {
    const UniqueHandle file(CreateFileW(in_folder(folder, name).c_str(), DELETE, 0, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) return;
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof disposition);
}

}  // namespace

void remove_stale_temporaries(const std::wstring& folder) {
    // The folders looked at, each before this run made its own files there. Past this many,
    // none is looked at, so that no file of this run is ever taken for a stale one.
    static std::vector<FileIdentity> done;
    const UniqueHandle at = open_to_look(folder);
    if (!at.valid()) return;
    const FileIdentity identity = identity_of(at.get(), folded(folder));
    for (const FileIdentity& seen : done)
        if (seen == identity) return;
    if (done.size() == 32) return;
    done.push_back(identity);
    WIN32_FIND_DATAW found{};
    const HANDLE list = FindFirstFileW(in_folder(folder, L".manafall-*").c_str(), &found);
    if (list == INVALID_HANDLE_VALUE) return;
    do {
        const DWORD not_a_file = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        if (!(found.dwFileAttributes & not_a_file) &&
            is_temporary_name(utf8_of_wide(found.cFileName).c_str()))
            remove_if_stale(folder, found.cFileName);
    } while (FindNextFileW(list, &found));
    FindClose(list);
}
