// Outputs appear complete or not at all: each is written to a temporary file in the folder of
// its place and renamed onto it when done; a signal that ends the program can remove them, and
// the writer holds a lock on each, so that a later run can tell those a killed one left.
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "files/posix/system.h"

namespace {

// A short name of fixed length, so that it fits wherever the name it stands in for does.
constexpr std::size_t temporary_length = sizeof temporary_prefix - 1 + 6;

// The temporary files open now, for a signal handler to remove. An entry is filled in before
// it is marked used, and its file renamed or removed before it is marked free.
struct Temporary {
    std::atomic<bool> used{false};
    int folder = -1;
    char name[temporary_length + 1] = {};
};
static_assert(std::atomic<bool>::is_always_lock_free);
Temporary temporaries[16];

// Signals wait while a temporary file is made and entered: none finds it made and not entered.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &was_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &was_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t was_;
};

// The mode of the file a temporary one replaces (and its owner, where the system lets us), or a
// new file's.
void give_mode(int fd, const struct stat* replaced) {
    if (replaced) {
        if (replaced->st_uid != ::geteuid() || replaced->st_gid != ::getegid())
            if (::fchown(fd, replaced->st_uid, replaced->st_gid) != 0) {
                // Not ours to give: the new file is the writer's, as any new file.
            }
        ::fchmod(fd, replaced->st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
}

// A new name for a temporary file, of letters and digits as mkstemp makes them.
void new_name(char (&name)[temporary_length + 1]) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static uint64_t count = 0;
    uint64_t random = 0;
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        random = (static_cast<uint64_t>(now.tv_nsec) << 20) ^ static_cast<uint64_t>(now.tv_sec) ^
                 (static_cast<uint64_t>(::getpid()) << 40) ^ ++count * 0x9E3779B97F4A7C15u;
    }
    std::memcpy(name, temporary_prefix, sizeof temporary_prefix - 1);
    for (std::size_t i = sizeof temporary_prefix - 1; i < temporary_length; ++i, random /= 62)
        name[i] = letters[random % 62];
    name[temporary_length] = '\0';
}

// A temporary file in folder, locked before it has its name, so that a run removing stale ones
// never finds it free. Its descriptor, or -1 with errno set.
int make_locked(int folder, char (&name)[temporary_length + 1]) {
    int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::flock(fd, LOCK_EX);  // its only descriptor: never waits
        char self[32];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        for (int tries = 0; tries < 100; ++tries) {
            new_name(name);
            if (::linkat(AT_FDCWD, self, folder, name, AT_SYMLINK_FOLLOW) == 0) return fd;
            if (errno != EEXIST) break;
        }
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    // A file system that cannot make a file without a name (EOPNOTSUPP): made, then locked at
    // once.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
    // The folder by its descriptor: a short path however long its own.
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d/%sXXXXXX", folder, temporary_prefix);
    fd = ::mkostemp(path, O_CLOEXEC);
    if (fd < 0) return -1;
    ::flock(fd, LOCK_EX);
    std::memcpy(name, path + std::strlen(path) - temporary_length, temporary_length + 1);
    return fd;
}

// Makes and enters a temporary file in folder, after removing the stale ones there. Its
// descriptor and entry, or -1 with errno set.
int make_temporary(int folder, const struct stat* replaced, int& entry) {
    remove_stale_temporaries(folder);
    const SignalsHeld held;
    int free = 0;
    while (free < static_cast<int>(std::size(temporaries)) && temporaries[free].used)
        ++free;
    if (free == static_cast<int>(std::size(temporaries))) {
        errno = EMFILE;
        return -1;
    }
    Temporary& t = temporaries[free];
    const int fd = make_locked(folder, t.name);
    if (fd < 0) return -1;
    entry = free;
    t.folder = folder;
    t.used = true;
    give_mode(fd, replaced);
    return fd;
}

// Removes the temporary file of entry (unless it was renamed) and frees the entry.
void drop_temporary(int entry, bool remove) {
    Temporary& t = temporaries[entry];
    if (remove) ::unlinkat(t.folder, t.name, 0);
    t.used = false;
}

// statx is Linux's; elsewhere (the page's build) nothing is refused here and the end says.
#ifdef STATX_BASIC_STATS
// Whether file is mounted over its name in folder (a bind mount of one file), on the same
// device or not.
bool mounted_in(const struct statx& file, const struct statx& folder) {
    if (file.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
        return (file.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    if (file.stx_mask & folder.stx_mask & STATX_MNT_ID) return file.stx_mnt_id != folder.stx_mnt_id;
    return file.stx_dev_major != folder.stx_dev_major || file.stx_dev_minor != folder.stx_dev_minor;
}

// What the rename at the end will meet in place's folder, found without making it (that
// would replace the file there): false with EPERM for a folder or a file that keeps its names
// (append-only or immutable, or another's file in a sticky folder), EBUSY for a file mounted
// over its name. A temporary file can still be made in such a folder.
bool rename_can_replace(const OutputPlace& at) {
    const OutputPlace::System& place = *at.system;
    constexpr unsigned asked = STATX_BASIC_STATS | STATX_MNT_ID;
    constexpr uint64_t keeps_names = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
    // A system that cannot say (no statx) refuses nothing here: the end will say.
    struct statx folder {};
    if (::statx(place.folder.get(), "", AT_EMPTY_PATH, asked, &folder) != 0) return true;
    struct statx file {};
    const bool replaces = at.kind == OutputPlace::Kind::file;
    if (replaces &&
        ::statx(place.folder.get(), place.name.c_str(), AT_SYMLINK_NOFOLLOW, asked, &file) != 0)
        return true;
    // Only its owner, the folder's or root may take a name from a sticky folder (/tmp).
    const uid_t user = ::geteuid();
    const bool sticky =
        (folder.stx_mode & S_ISVTX) && file.stx_uid != user && folder.stx_uid != user && user != 0;
    if ((folder.stx_attributes & keeps_names) ||
        (replaces && ((file.stx_attributes & keeps_names) || sticky))) {
        errno = EPERM;
        return false;
    }
    if (replaces && mounted_in(file, folder)) {
        errno = EBUSY;
        return false;
    }
    return true;
}
#else
bool rename_can_replace(const OutputPlace&) {
    return true;
}
#endif

}  // namespace

void remove_temporary_files() {
    for (Temporary& t : temporaries)
        if (t.used) ::unlinkat(t.folder, t.name, 0);
}

// The writer's part: the stdio stream it hands out, on the descriptor it writes through.
struct OutputFile::State {
    std::FILE* file = nullptr;
    UniqueFd fd;
    int error = 0;  // errno of the first write that failed
    OutputPlace place;
    int temporary = -1;  // its entry among the temporary files, or -1 written as it is

    static ssize_t write_out(void* self, const char* bytes, std::size_t size);
    bool close_file();
};

OutputFile::OutputFile() : state_(std::make_unique<State>()) {}

OutputFile::~OutputFile() {
    discard();
}

std::FILE* OutputFile::file() const {
    return state_->file;
}

ssize_t OutputFile::State::write_out(void* self, const char* bytes, std::size_t size) {
    State& out = *static_cast<State*>(self);
    for (std::size_t done = 0; done < size && out.error == 0;) {
        const ssize_t n = ::write(out.fd.get(), bytes + done, size - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else
            out.error = n < 0 ? errno : EIO;
    }
    // All taken, so stdio never tries again: after a failure the rest is dropped.
    return static_cast<ssize_t>(size);
}

bool OutputFile::open(const std::string& path, Takes takes) {
    discard();
    State& s = *state_;
    s.error = 0;
    if (!find_output_place(path, s.place)) return false;
    const OutputPlace::System& place = *s.place.system;
    if (takes == Takes::only_a_file && s.place.kind == OutputPlace::Kind::as_it_is) {
        s.place = {};
        errno = EEXIST;
        return false;
    }
    int fd = -1;
    if (s.place.kind != OutputPlace::Kind::as_it_is)
        fd = make_temporary(place.folder.get(),
                            s.place.kind == OutputPlace::Kind::file ? &place.st : nullptr,
                            s.temporary);
    else if (place.standard >= 0)
        fd = ::fcntl(place.standard, F_DUPFD_CLOEXEC, 0);
    else
        fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        discard();
        errno = error;
        return false;
    }
    s.fd.reset(fd);
    static const cookie_io_functions_t io = {nullptr, &State::write_out, nullptr, nullptr};
    s.file = ::fopencookie(&s, "w", io);
    if (!s.file) {
        const int error = errno;
        discard();
        errno = error;
        return false;
    }
    return true;
}

bool OutputFile::State::close_file() {
    std::fclose(file);  // what is buffered goes through write_out
    file = nullptr;
    if (::close(fd.release()) != 0 && error == 0) error = errno;
    return error == 0;
}

bool OutputFile::finish() {
    State& s = *state_;
    if (!s.file) {
        errno = EBADF;
        return false;
    }
    // The lock goes with the file's last descriptor: one stays until the file has its name.
    const UniqueFd held(s.temporary >= 0 ? ::fcntl(s.fd.get(), F_DUPFD_CLOEXEC, 0) : -1);
    if (s.close_file() && s.temporary >= 0) {
        const int folder = s.place.system->folder.get();
        if (::renameat(folder, temporaries[s.temporary].name, folder,
                       s.place.system->name.c_str()) == 0) {
            drop_temporary(s.temporary, false);
            s.temporary = -1;
        } else {
            s.error = errno;
        }
    }
    if (s.error == 0) {
        s.place = {};
        return true;
    }
    const int error = s.error;
    discard();
    errno = error;
    return false;
}

void OutputFile::discard() {
    State& s = *state_;
    // Removed while it is still held, so that no other run takes it for a stale one.
    if (s.temporary >= 0) drop_temporary(s.temporary, true);
    s.temporary = -1;
    if (s.file) {
        if (s.error == 0) s.error = ECANCELED;  // nothing more is written
        s.close_file();
    }
    s.fd.reset();
    s.place = {};
}

bool output_can_be_written(const std::string& path, const OutputPlace& at) {
    const OutputPlace::System& place = *at.system;
    if (at.kind == OutputPlace::Kind::as_it_is) {
        if (place.standard >= 0) {
            const int flags = ::fcntl(place.standard, F_GETFL);
            if (flags < 0) return false;
            if ((flags & O_ACCMODE) != O_RDONLY) return true;
            errno = EBADF;
            return false;
        }
        if (S_ISSOCK(place.st.st_mode)) {
            errno = ENXIO;  // as its open would say
            return false;
        }
        return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
    }
    if (at.kind == OutputPlace::Kind::file &&
        ::faccessat(place.folder.get(), place.name.c_str(), W_OK, AT_EACCESS) != 0)
        return false;
    // Before the temporary file: one made in an append-only folder could not be removed.
    if (!rename_can_replace(at)) return false;
    int entry = -1;
    const int fd = make_temporary(place.folder.get(), nullptr, entry);
    if (fd < 0) return false;
    drop_temporary(entry, true);
    ::close(fd);
    return true;
}

std::FILE* open_beside(const std::string& path, const char* mode, std::string& temp) {
    temp.clear();
    if (path.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    struct stat st {};
    const bool there = ::stat(path.c_str(), &st) == 0;
    int fd = -1;
    if (there && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
    } else if (there && !S_ISREG(st.st_mode)) {
        // A device or a pipe (/dev/stdout, a FIFO) is written as it is: renaming a file onto
        // it would replace the device itself.
        fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } else {
        const std::filesystem::path parent = std::filesystem::path(path).parent_path();
        const std::string folder = parent.empty() ? "." : parent.string();
        const UniqueFd at(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        int entry = -1;
        if (at.get() >= 0) fd = make_temporary(at.get(), there ? &st : nullptr, entry);
        if (fd >= 0) {
            temp = folder + "/" + temporaries[entry].name;
            drop_temporary(entry, false);  // the caller's to rename or remove
            // Held until the program ends, since the caller renames it after closing it.
            static std::vector<int> held;
            held.push_back(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
        }
    }
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, mode);
    if (!file) {
        const int error = errno;
        ::close(fd);
        if (!temp.empty()) ::unlink(temp.c_str());
        temp.clear();
        errno = error;
    }
    return file;
}
