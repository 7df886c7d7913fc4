// Where an output path leads. Links are followed one at a time from the folder that holds
// each, so that a link is never replaced (what it leads to is), a link to nothing makes its
// target, and no path is made longer than the ones given.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <random>
#include <string>

#include "files/posix/system.h"

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

namespace {

// As many links as the system follows in one path.
constexpr int most_links = 40;

// The folder part of path ("." when it has none) and its last name.
void split(const std::string& path, std::string& folder, std::string& name) {
    const std::size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

UniqueFd open_folder(int from, const std::string& folder) {
    return UniqueFd(::openat(from, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

bool read_link(int folder, const std::string& name, std::string& target) {
    char text[PATH_MAX];
    const ssize_t n = ::readlinkat(folder, name.c_str(), text, sizeof text);
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) == sizeof text) {
        errno = ENAMETOOLONG;
        return false;
    }
    target.assign(text, static_cast<std::size_t>(n));
    return true;
}

FileIdentity identity_of(const struct stat& st, std::string name = {}) {
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), std::move(name)};
}

// Standard output or standard error when st is the file it has open for writing, or -1.
// Replacing that file would lose what the shell wrote to it around the run (and needs a
// folder the user may write); opening it again would write over that from its start, and a
// socket cannot be opened again at all.
int standard_descriptor(const struct stat& st) {
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat open {};
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && ::fstat(fd, &open) == 0 &&
            open.st_dev == st.st_dev && open.st_ino == st.st_ino)
            return fd;
    }
    return -1;
}

}  // namespace

OutputPlace::System& system_of(OutputPlace& place) {
    if (!place.system) place.system = std::make_shared<OutputPlace::System>();
    return *place.system;
}

bool identity_of(const std::string& path, FileIdentity& identity) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    identity = identity_of(st);
    return true;
}

bool find_output_place(const std::string& path, OutputPlace& place) {
    place = OutputPlace{};
    OutputPlace::System& s = system_of(place);
    if (path == "-") {
        if (::fstat(STDOUT_FILENO, &s.st) != 0) return false;
        place.kind = OutputPlace::Kind::as_it_is;
        s.standard = STDOUT_FILENO;
        place.identity = identity_of(s.st);
        return true;
    }
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    // Where the path ends, as the system follows it: only a regular file is replaced.
    struct stat end {};
    const bool there = ::stat(path.c_str(), &end) == 0;
    if (!there && errno != ENOENT) return false;
    if (there && (s.standard = standard_descriptor(end)) >= 0) {
        place.kind = OutputPlace::Kind::as_it_is;
        s.st = end;
        place.identity = identity_of(end);
        return true;
    }
    if (there && S_ISDIR(end.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (there && !S_ISREG(end.st_mode)) {
        place.kind = OutputPlace::Kind::as_it_is;
        s.st = end;
        place.identity = identity_of(end);
        return true;
    }
    // The name to replace or make, found link by link.
    std::string folder, name;
    split(path, folder, name);
    UniqueFd at = open_folder(AT_FDCWD, folder);
    for (int links = 0;; ++links) {
        if (at.get() < 0) return false;
        if (name.empty() || name == "." || name == "..") {
            errno = EISDIR;
            return false;
        }
        struct stat st {};
        if (::fstatat(at.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Nothing there: a new file, unless the path led to a file that has no name left
            // to replace (a link to a deleted file, as /proc/self/fd/1 can be).
            if (errno != ENOENT || there) return false;
            struct stat in {};
            if (::fstat(at.get(), &in) != 0) return false;
            place.kind = OutputPlace::Kind::new_file;
            place.identity = identity_of(in, name);
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            // The file the path led to, unless it was changed while it was looked at.
            if (!there || st.st_dev != end.st_dev || st.st_ino != end.st_ino) {
                errno = ENOENT;
                return false;
            }
            place.kind = OutputPlace::Kind::file;
            s.st = st;
            place.identity = identity_of(st);
            break;
        }
        if (links == most_links) {
            errno = ELOOP;
            return false;
        }
        std::string target;
        if (!read_link(at.get(), name, target)) return false;
        split(target, folder, name);
        at = open_folder(target.starts_with('/') ? AT_FDCWD : at.get(), folder);
    }
    s.folder = std::move(at);
    s.name = name;
    return true;
}

// A hard link: without one (a file system that has none) that output cannot be put back, as a
// plain rename could not.
std::string keep_second_name(const OutputPlace& place) {
    if (place.kind != OutputPlace::Kind::file) return {};
    static std::minstd_rand numbers(static_cast<std::minstd_rand::result_type>(::getpid()));
    for (int tries = 0; tries < 100; ++tries) {
        char name[32];
        std::snprintf(name, sizeof name, ".manafall-kept-%06u",
                      static_cast<unsigned>(numbers() % 1000000));
        const int folder = place.system->folder.get();
        if (::linkat(folder, place.system->name.c_str(), folder, name, 0) == 0) return name;
        if (errno != EEXIST) break;
    }
    return {};
}

void put_back(const OutputPlace& place, std::string& kept) {
    const int folder = place.system->folder.get();
    if (!kept.empty()) {
        if (::renameat(folder, kept.c_str(), folder, place.system->name.c_str()) == 0) kept.clear();
    } else if (place.kind == OutputPlace::Kind::new_file) {
        ::unlinkat(folder, place.system->name.c_str(), 0);
    }
}

void drop_second_name(const OutputPlace& place, const std::string& kept) {
    if (!kept.empty()) ::unlinkat(place.system->folder.get(), kept.c_str(), 0);
}
