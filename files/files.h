// Files on disk as the game, its hosts and the data tool use them: a regular file read without
// ever waiting on a pipe or a device, and outputs written beside their place and renamed onto
// it, so that each appears complete or not at all. Paths are UTF-8 on every system. This is the
// one interface of every system's part: posix/ (Linux, the page) and windows/, which the build
// chooses between.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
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
// The system's names (system.cpp)

// A path as the standard library takes it (std::filesystem), and back: the program's paths are
// UTF-8, which Windows takes only in its wide form.
std::filesystem::path path_of(const std::string& path);
std::string utf8_of(const std::filesystem::path& path);
// An environment variable's value in UTF-8, or null when it is not set. The text stays as long
// as the program runs.
const char* environment(const char* name);
// The folder of the running program, or empty when the system does not say.
std::string program_folder();
// The command line's words in UTF-8, in place of argv (Windows hands a program's main them in
// its code page, where a name in other letters loses them). They stay as long as the program.
void utf8_command_line(int& argc, char**& argv);
// Standard input, output and error written byte for byte, "\n" never "\r\n" (Windows' C library
// writes text otherwise); nothing to do elsewhere.
void binary_standard_streams();
// Standard input, output and error made safe to use before anything else is opened: one that
// is closed is held on the null device, so that no file opened later takes its place and gets
// the program's messages. On Windows they are binary (no \r\n), and a program of the window
// started from a console without them writes to that console.
void prepare_standard_streams();
// What the program wrote to standard error when that went nowhere a person sees (Windows: a
// program of the window started by a double click), kept to be shown some other way; empty
// wherever standard error is someone's.
std::string unseen_messages();
// Makes folder and those above it when missing; empty, or the system's reason.
std::string make_folders(const std::string& folder);
// Makes an empty file at path that was not there (never over one that is); false with errno
// set (EEXIST when something is there).
bool make_new_file(const std::string& path);
// Removes the file at path; false with errno set.
bool remove_file(const std::string& path);
#ifdef _WIN32
// The system's wide text (UTF-16) from UTF-8 and back.
std::wstring wide_of(const std::string& utf8);
std::string utf8_of_wide(const std::wstring& wide);
// The folders the system names for its user (SHGetKnownFolderPath): the settings that go with
// the user (%APPDATA%), this machine's settings (%LOCALAPPDATA%), the pictures; empty when it
// names none.
enum class KnownFolder { roaming_settings, local_settings, pictures };
std::string known_folder(KnownFolder folder);
#endif

// ---------------------------------------------------------------------------------------------
// Where an output goes (place.cpp)

// A file as the system knows it: its device and its number there, or for a name that holds
// nothing yet, its folder's and the name. Two paths with the same identity are the same file.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t file = 0;
    std::string name;  // empty for a file that is there
    bool operator==(const FileIdentity&) const = default;
};

// The file at path as the system knows it, links followed; false when there is none.
bool identity_of(const std::string& path, FileIdentity& identity);

// Where a path leads, links followed: the regular file it replaces, the name a new file takes
// in an existing folder, or something else (a device, a pipe, a socket) that is written as it
// is. "-" is standard output, written as it is; so is whatever standard output or standard
// error has open for writing, by any name (/dev/stdout, /proc/self/fd/2, a link, the file's
// own name), through that descriptor: appends append, and what the shell writes around it
// stays.
struct OutputPlace {
    enum class Kind { new_file, file, as_it_is };
    Kind kind = Kind::new_file;
    FileIdentity identity;
    // What the system's part keeps to write there: the folder, the name in it, what is there.
    struct System;
    std::shared_ptr<System> system;
};

// Finds where path leads. False with errno set: EISDIR for a folder, ENOENT for a missing
// folder, ELOOP for links that go round.
bool find_output_place(const std::string& path, OutputPlace& place);

// A second name, in its folder, for the file that place's output will replace, so that the
// file can be put back after the output is finished; empty where there is no file, or where
// the system gives none (a file system without hard links).
std::string keep_second_name(const OutputPlace& place);
// Puts back what place held before its output was finished: the file under its second name
// (which is then gone, and kept cleared), or nothing, where the output made a new file.
void put_back(const OutputPlace& place, std::string& kept);
// Removes a second name that is no longer needed.
void drop_second_name(const OutputPlace& place, const std::string& kept);

// ---------------------------------------------------------------------------------------------
// Writing (beside.cpp)

// An output on its way: written to a temporary file in the folder of the file it replaces (or
// makes), with that file's mode (or a new file's), and renamed onto it when complete, so that
// it appears complete or not at all; a device, a pipe or standard output is written as it is.
// A link stays a link: what it leads to is replaced.
class OutputFile {
  public:
    OutputFile();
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
    std::FILE* file() const;
    // Writes out what is buffered, closes, and renames the temporary file into place. False
    // with errno set (the first write that failed, or the rename), the temporary file removed.
    bool finish();
    // Closes and removes an unfinished file (one written as it is is only closed).
    void discard();

    struct State;  // the system's part

  private:
    std::unique_ptr<State> state_;
};

// Whether an output can be written at the place path leads to, found out at once and leaving
// everything as it was: a file there may be written and its folder takes a new file (one is
// made and removed); a device or a pipe may be opened for writing (it is not opened: a pipe's
// reader would see its end). False with errno set.
bool output_can_be_written(const std::string& path, const OutputPlace& place);

// Removes every temporary file still open. Safe in a signal handler.
void remove_temporary_files();

// A temporary file's name: this prefix and six letters or digits. Its writer holds it (a lock)
// from before it has that name until it is renamed or removed.
inline constexpr char temporary_prefix[] = ".manafall-";
bool is_temporary_name(const char* name);

// The data tool's form, which renames its files itself: a temporary file for writing (fopen's
// mode) in path's own folder, its path in temp, with the mode of the file at path or a new
// file's, held (locked) until the program ends; a device or a pipe is opened as it is, with
// temp empty. Null with errno set (EISDIR when path is a folder) when it cannot, and nothing is
// left behind.
std::FILE* open_beside(const std::string& path, const char* mode, std::string& temp);

// While one lives, what would end the program from outside (Ctrl+C, SIGTERM, the console
// closed) waits, and ends it once the last one goes; a file grown past the system's size limit
// is a write that fails, not the end of the program. For work that must be done whole.
class EndingHeld {
  public:
    EndingHeld();
    ~EndingHeld();
    EndingHeld(const EndingHeld&) = delete;
    EndingHeld& operator=(const EndingHeld&) = delete;

    struct State;  // the system's part

  private:
    std::unique_ptr<State> state_;
};
