// Inside files/posix: what its parts share, on a file system of descriptors, inodes and locks.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "files/files.h"

// A file descriptor that is closed with its owner.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        reset(other.release());
        return *this;
    }
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);  // closes the one held, if any

  private:
    int fd_ = -1;
};

struct OutputPlace::System {
    UniqueFd folder;    // new_file, file: the folder the file goes in
    std::string name;   // its name there
    struct stat st {};  // file, as_it_is: what is there
    int standard = -1;  // as_it_is: STDOUT_FILENO or STDERR_FILENO when it is one of those
};

// The place's part of the system, made when it is missing.
OutputPlace::System& system_of(OutputPlace& place);

// Removes the temporary files in folder that no running program holds: those a run killed
// outright (SIGKILL, the machine going down) left there. Once for each folder in a run, before
// its own temporary files there; every writer calls it.
void remove_stale_temporaries(int folder);
