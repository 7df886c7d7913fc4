// Files on disk as the game, its hosts and the data tool use them: a regular file read without
// ever waiting on a pipe or a device, and outputs written beside their place and renamed onto
// it, so that each appears complete or not at all.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Reading (read.cpp)

// What a read of a file gave.
struct FileRead {
    enum class Failure {
        none,
        open,         // it could not be opened: error says why
        not_regular,  // a folder, a pipe or a device: kind says which (a socket fails to open)
        too_long,     // more than the limit, and the caller refused it: nothing was read
        read,         // it was opened and then could not be read: error says why
    };
    Failure failure = Failure::none;
    int error = 0;               // errno of the open or read that failed
    const char* kind = nullptr;  // not_regular: as not_a_file names it
    uint64_t size = 0;           // the whole file's, once it is open
    // Up to the limit from the offset on; fewer where the file ends first, or shrank while it
    // was read.
    std::vector<uint8_t> bytes;
};

// What to do with a file that goes on beyond the offset and the limit.
enum class Longer { read_the_start, refuse };

// Reads the regular file at path: `limit` bytes from `offset` on, or fewer where it ends.
// Anything else is refused before a byte is read, and at once: a pipe would wait for a writer
// for ever, and a device or a folder never ends.
FileRead read_regular_file(const std::string& path, uint64_t offset, std::size_t limit,
                           Longer longer);

// What is at path when it is there and not a regular file: "a folder", "a pipe", "a socket",
// "a device" or "not a plain file"; null for a regular file, or for nothing at all.
const char* not_a_file(const std::string& path);

// ---------------------------------------------------------------------------------------------
// Where an output goes (place.cpp)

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

// A file as the system knows it: its device and inode, or for a name that holds nothing yet,
// its folder's and the name. Two paths with the same identity are the same file.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;  // empty for a file that is there
    bool operator==(const FileIdentity&) const = default;
};

// Where a path leads, links followed: the regular file it replaces, the name a new file takes
// in an existing folder, or something else (a device, a pipe, a socket) that is written as it
// is. "-" is standard output, written as it is; so is whatever standard output or standard
// error has open for writing, by any name (/dev/stdout, /proc/self/fd/2, a link, the file's
// own name), through that descriptor: appends append, and what the shell writes around it
// stays.
struct OutputPlace {
    enum class Kind { new_file, file, as_it_is };
    Kind kind = Kind::new_file;
    UniqueFd folder;    // new_file, file: the folder the file goes in
    std::string name;   // its name there
    struct stat st {};  // file, as_it_is: what is there
    int standard = -1;  // as_it_is: STDOUT_FILENO or STDERR_FILENO when it is one of those
    FileIdentity identity;
};

// Finds where path leads. False with errno set: EISDIR for a folder, ENOENT for a missing
// folder, ELOOP for links that go round.
bool find_output_place(const std::string& path, OutputPlace& place);

// ---------------------------------------------------------------------------------------------
// Writing (beside.cpp)

// An output on its way: written to a temporary file in the folder of the file it replaces (or
// makes), with that file's mode (or a new file's), and renamed onto it when complete, so that
// it appears complete or not at all; a device, a pipe or standard output is written as it is.
// A link stays a link: what it leads to is replaced.
class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile();  // an unfinished file is removed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // What it may be written to: anything its path leads to, or (for a file the program keeps
    // of its own accord) only a regular file, old or new.
    enum class Takes { anything, only_a_file };
    // Opens the way to where path leads. The open of a pipe waits for its reader, and a signal
    // ends that wait (EINTR); only_a_file never opens one, nor a device: EEXIST for anything
    // there that is not a regular file (EISDIR for a folder), left as it is. False with errno
    // set, and nothing left behind.
    bool open(const std::string& path, Takes takes = Takes::anything);
    // Where to write. Writes never fail here: the first failure is kept, the rest dropped, and
    // finish says it.
    std::FILE* file() const { return file_; }
    // Writes out what is buffered, closes, and renames the temporary file into place. False
    // with errno set (the first write that failed, or the rename), the temporary file removed.
    bool finish();
    // Closes and removes an unfinished file (one written as it is is only closed).
    void discard();

  private:
    static ssize_t write_out(void* self, const char* bytes, std::size_t size);
    bool close_file();

    std::FILE* file_ = nullptr;
    UniqueFd fd_;
    int error_ = 0;  // errno of the first write that failed
    OutputPlace place_;
    int temporary_ = -1;  // its entry among the temporary files, or -1 written as it is
};

// Whether an output can be written at the place path leads to, found out at once and leaving
// everything as it was: a file there may be written and its folder takes a new file (one is
// made and removed); a device or a pipe may be opened for writing (it is not opened: a pipe's
// reader would see its end). False with errno set.
bool output_can_be_written(const std::string& path, const OutputPlace& place);

// Removes every temporary file still open. Safe in a signal handler.
void remove_temporary_files();

// A temporary file's name: this prefix and six letters or digits. Its writer holds a lock on it
// (flock) from before it has that name until it is renamed or removed.
inline constexpr char temporary_prefix[] = ".manafall-";
bool is_temporary_name(const char* name);
// Removes the temporary files in folder that no running program holds: those a run killed
// outright (SIGKILL, the machine going down) left there. Once for each folder in a run, before
// its own temporary files there; every writer calls it.
void remove_stale_temporaries(int folder);

// The data tool's form, which renames its files itself: a temporary file for writing (fopen's
// mode) in path's own folder, its path in temp, with the mode of the file at path or a new
// file's, held (locked) until the program ends; a device or a pipe is opened as it is, with
// temp empty. Null with errno set (EISDIR when path is a folder) when it cannot, and nothing is
// left behind.
std::FILE* open_beside(const std::string& path, const char* mode, std::string& temp);
