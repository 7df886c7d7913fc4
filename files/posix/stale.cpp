// Temporary files that no writer holds any more: a run killed outright cannot remove its own,
// so a later one that writes into the same folder does. A writer locks its temporary file
// before it has its name and holds it until the file is renamed or removed: one that can be
// locked is nobody's.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/posix/system.h"

namespace {

// Removes name in folder if it is a regular file that nobody holds, and is still the one that
// was locked when it is removed.
void remove_if_stale(int folder, const char* name) {
    struct stat named {};
    // Nothing else is opened: the open of a device can do something.
    if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode))
        return;
    constexpr int how = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    UniqueFd fd(::openat(folder, name, O_RDONLY | how));
    if (fd.get() < 0 && errno == EACCES) fd.reset(::openat(folder, name, O_WRONLY | how));
    struct stat locked {};
    if (fd.get() < 0 || ::fstat(fd.get(), &locked) != 0 || !S_ISREG(locked.st_mode) ||
        ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return;
    if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == locked.st_dev && named.st_ino == locked.st_ino)
        ::unlinkat(folder, name, 0);
}

}  // namespace

void remove_stale_temporaries(int folder) {
    // The folders looked at, each before this run made its own files there. Past this many,
    // none is looked at, so that no file of this run is ever taken for a stale one.
    static struct {
        dev_t device;
        ino_t inode;
    } done[32];
    static std::size_t count = 0;
    struct stat st {};
    if (::fstat(folder, &st) != 0) return;
    for (std::size_t i = 0; i < count; ++i)
        if (done[i].device == st.st_dev && done[i].inode == st.st_ino) return;
    if (count == std::size(done)) return;
    done[count++] = {st.st_dev, st.st_ino};
    // A folder that may be written and not read keeps what it holds.
    const int list = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (list < 0) return;
    DIR* dir = ::fdopendir(list);
    if (!dir) {
        ::close(list);
        return;
    }
    while (const dirent* entry = ::readdir(dir))
        if (is_temporary_name(entry->d_name)) remove_if_stale(::dirfd(dir), entry->d_name);
    ::closedir(dir);
}
