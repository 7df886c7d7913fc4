// Files on disk on Windows: devices and pipes are told by name and never read or replaced,
// outputs are made beside their place (held, marked for deletion until renamed) and renamed
// onto it with the replaced file's attributes, names are compared as Windows compares them,
// and every path is UTF-8, whatever letters it holds.
#include "files/files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/windows/system.h"

namespace {

namespace fs = std::filesystem;

// A handle of another program's kind to path: opened as it asks, or invalid.
HANDLE opened(const std::string& path, DWORD access, DWORD share) {
    // OPEN_EXISTING means a missing file is an error and is not created. Windows checks access and
    // share against the handles already open, in both directions, so the result tells how others
    // hold the file. The caller closes a valid handle.
    return CreateFileW(wide_of(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Whether a program that removes stale temporary files could take path now: open it to delete
// it, shared with nobody.
bool free_to_take(const std::string& path) {
    // DELETE access is granted if every other holder shares deletion, and a share of 0 also fails
    // while someone has the file open for reading or writing. Opening this way removes nothing:
    // the file stays when the handle is closed.
    const HANDLE file = opened(path, DELETE, 0);
    // A missing file gives false as well, so a false result means "held" just for a path known to
    // exist.
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

// Gives bare names, not paths, and passes over finished outputs and second names, so a test can
// count temporaries in a folder that holds other files.
std::vector<std::string> temporaries_in(const std::string& dir) {
    std::vector<std::string> found;
    for (const std::string& name : files_in(dir))
        if (is_temporary_name(name.c_str())) found.push_back(name);
    return found;
}

}  // namespace

TEST(WindowsFiles, DevicesPipesAndFoldersAreRefusedAtOnceAndNamed) {
    const std::string dir = test_dir("windows_kinds");
    const std::string pipe = make_pipe(dir);
    ASSERT_NE(pipe, "");
    fs::create_directory(path_of(dir + "/folder"));
    const struct {
        std::string path;
        const char* kind;
    } cases[] = {
        {dir + "/folder", "a folder"}, {pipe, "a pipe"},           {"NUL", "a device"},
        {"CONOUT$", "a device"},       {"\\\\.\\NUL", "a device"},
    };
    for (const auto& c : cases) {
        // The read starts at offset 0 and takes at most 1 MiB. Both this call and not_a_file must
        // give the same word for the kind.
        const FileRead read = read_regular_file(c.path, 0, 1 << 20, Longer::read_the_start);
        EXPECT_EQ(read.failure, FileRead::Failure::not_regular) << c.path;
        ASSERT_NE(read.kind, nullptr) << c.path;
        EXPECT_STREQ(read.kind, c.kind) << c.path;
        ASSERT_NE(not_a_file(c.path), nullptr) << c.path;
        EXPECT_STREQ(not_a_file(c.path), c.kind) << c.path;
    }
    write_file(dir + "/file", {1, 2, 3});
    // Null covers both a plain file and a missing one, since a path with nothing there yet may
    // still become an output. Telling the two apart is left to the read below, which fails with
    // ENOENT.
    EXPECT_EQ(not_a_file(dir + "/file"), nullptr);
    EXPECT_EQ(not_a_file(dir + "/missing"), nullptr);
    const FileRead missing = read_regular_file(dir + "/missing", 0, 10, Longer::read_the_start);
    EXPECT_EQ(missing.failure, FileRead::Failure::open);
    EXPECT_EQ(missing.error, ENOENT);
    // From offset 1 the three bytes 1, 2, 3 give 2, 3, and the limit of 10 is no error when the
    // file ends sooner. The size is that of the whole file, not of the part read.
    const FileRead file = read_regular_file(dir + "/file", 1, 10, Longer::read_the_start);
    EXPECT_EQ(file.failure, FileRead::Failure::none);
    EXPECT_EQ(file.bytes, (std::vector<uint8_t>{2, 3}));
    EXPECT_EQ(file.size, 3u);
}

TEST(WindowsFiles, PathsInAnyLettersAreTheFilesOfThoseNames) {
    const std::string dir = test_dir("windows_names");
    // A folder and a file whose names the code page could not hold.
    const std::string folder = dir + "/Zo\xC3\xAB \xE6\x97\xA5\xE6\x9C\xAC";
    const std::string path = folder + "/\xD0\xBA\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0.raw";
    ASSERT_EQ(make_folders(folder), "");
    OutputFile out;
    ASSERT_TRUE(out.open(path)) << std::strerror(errno);
    std::fputs("map", out.file());
    ASSERT_TRUE(out.finish()) << std::strerror(errno);
    // The same names spelled directly in wide characters, so an error shared by the writing and
    // reading conversions cannot hide: both would agree on a wrongly named file, but it would not
    // be found here.
    const std::wstring wide = L"Zo\u00EB \u65E5\u672C\\\u043A\u0430\u0440\u0442\u0430.raw";
    EXPECT_TRUE(fs::is_regular_file(fs::path(wide_of(dir)) / wide));
    const FileRead read = read_regular_file(path, 0, 10, Longer::read_the_start);
    EXPECT_EQ(read.failure, FileRead::Failure::none);
    EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()), "map");
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"Zo\xC3\xAB \xE6\x97\xA5\xE6\x9C\xAC"});
    // The round trip keeps the path as given, its forward slashes included.
    EXPECT_EQ(utf8_of(path_of(path)), path);
}

TEST(WindowsFiles, ANewFileAppearsOnlyWhenFinishedHeldUntilThen) {
    const std::string dir = test_dir("windows_beside");
    const std::string path = dir + "/out.dat";
    OutputFile out;
    ASSERT_TRUE(out.open(path)) << std::strerror(errno);
    // One entry, and a temporary name: the output's own name must not show before finish.
    const std::vector<std::string> during = files_in(dir);
    ASSERT_EQ(during.size(), 1u);
    EXPECT_TRUE(is_temporary_name(during[0].c_str())) << during[0];
    // No program that removes stale temporary files can take it, nor write it.
    EXPECT_FALSE(free_to_take(dir + "/" + during[0]));
    // This open shares everything, so a refusal can come just from the way the writer holds its
    // file.
    EXPECT_EQ(opened(dir + "/" + during[0], GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE),
              INVALID_HANDLE_VALUE);
    EXPECT_GE(std::fputs("done\n", out.file()), 0);
    ASSERT_TRUE(out.finish()) << std::strerror(errno);
    EXPECT_EQ(read_text(path), "done\n") << "binary: no \\r\\n";
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"out.dat"});
    EXPECT_TRUE(free_to_take(path)) << "let go once it has its place";

    // One given up is gone, and the file it would have replaced is as it was.
    OutputFile given_up;
    // The path now exists, so this open prepares a replacement; discard must drop the temporary
    // without touching the file in place.
    ASSERT_TRUE(given_up.open(path));
    std::fputs("half", given_up.file());
    given_up.discard();
    EXPECT_EQ(read_text(path), "done\n");
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"out.dat"});
}

TEST(WindowsFiles, AReplacedFileKeepsItsAttributesAndASecondNameItsOldContent) {
    const std::string dir = test_dir("windows_replaced");
    const std::string path = dir + "/shown.png";
    write_text(path, "old");
    // An attribute that a newly made file does not have by itself, so finding it later proves that
    // it was copied.
    ASSERT_TRUE(SetFileAttributesW(wide_of(path).c_str(), FILE_ATTRIBUTE_SYSTEM));
    OutputPlace place;
    ASSERT_TRUE(find_output_place(path, place));
    ASSERT_EQ(place.kind, OutputPlace::Kind::file);
    // The second name has to be taken before finish: the rename gives the path to the new file,
    // and the old content would then have no name left.
    std::string kept = keep_second_name(place);
    ASSERT_NE(kept, "");
    OutputFile out;
    ASSERT_TRUE(out.open(path));
    // Made with them, so that no moment shows the file without them.
    const std::vector<std::string> during = temporaries_in(dir);
    ASSERT_EQ(during.size(), 1u);
    EXPECT_TRUE(GetFileAttributesW(wide_of(dir + "/" + during[0]).c_str()) & FILE_ATTRIBUTE_SYSTEM);
    std::fputs("new", out.file());
    ASSERT_TRUE(out.finish()) << std::strerror(errno);
    EXPECT_EQ(read_text(path), "new");
    EXPECT_TRUE(GetFileAttributesW(wide_of(path).c_str()) & FILE_ATTRIBUTE_SYSTEM);
    EXPECT_EQ(read_text(dir + "/" + kept), "old");
    // Undoes the replacement: the old content returns to its path, and kept, passed by reference,
    // is emptied.
    put_back(place, kept);
    EXPECT_EQ(kept, "") << "the second name is gone once the file is back";
    EXPECT_EQ(read_text(path), "old");
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"shown.png"});
}

TEST(WindowsFiles, TheDataToolsTemporaryIsHeldUntilTheProgramEnds) {
    const std::string dir = test_dir("windows_tool_temporary");
    std::string temp;
    // The data tool's form: a temporary file renamed by the caller, held until the end.
    std::FILE* file = open_beside(dir + "/tool.dat", "wb", temp);
    ASSERT_NE(file, nullptr) << std::strerror(errno);
    EXPECT_TRUE(is_temporary_name(utf8_of(path_of(temp).filename()).c_str())) << temp;
    EXPECT_EQ(std::fclose(file), 0);
    // Closing the stream does not let go of the file: the program still holds it, so a sweep by
    // another run cannot take it before the caller renames it. The program's own remove_file still
    // can.
    EXPECT_FALSE(free_to_take(temp));
    EXPECT_TRUE(remove_file(temp)) << std::strerror(errno);
}

TEST(WindowsFiles, NamesAreOneFileWhateverTheirCase) {
    const std::string dir = test_dir("windows_case");
    write_text(dir + "/Trace.TXT", "");
    FileIdentity upper, lower;
    ASSERT_TRUE(identity_of(dir + "/Trace.TXT", upper));
    ASSERT_TRUE(identity_of(dir + "/trace.txt", lower));
    EXPECT_EQ(upper, lower);
    // Neither file exists, so there is nothing on disk to compare; the identity of a place has to
    // come from its folder and its name, with case ignored.
    OutputPlace a, b;
    ASSERT_TRUE(find_output_place(dir + "/New.png", a));
    ASSERT_TRUE(find_output_place(dir + "/nEW.PNG", b));
    EXPECT_EQ(a.kind, OutputPlace::Kind::new_file);
    EXPECT_EQ(a.identity, b.identity);
    // Without a differing name, an identity made from the folder alone would pass the check above.
    OutputPlace other;
    ASSERT_TRUE(find_output_place(dir + "/Other.png", other));
    EXPECT_NE(a.identity, other.identity);
}

TEST(WindowsFiles, WhatTheFinalRenameCannotReplaceIsRefusedBeforeTheRun) {
    const std::string dir = test_dir("windows_refused");
    write_text(dir + "/read-only.png", "kept");
    ASSERT_TRUE(
        SetFileAttributesW(wide_of(dir + "/read-only.png").c_str(), FILE_ATTRIBUTE_READONLY));
    write_text(dir + "/open.png", "kept");
    // Held by a program that lets nobody delete it (an image viewer, say).
    const HANDLE viewer =
        opened(dir + "/open.png", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
    const struct {
        std::string name;
        int error;
    } cases[] = {{"read-only.png", EACCES}, {"open.png", EBUSY}};
    for (const auto& c : cases) {
        OutputPlace place;
        ASSERT_TRUE(find_output_place(dir + "/" + c.name, place)) << c.name;
        // Cleared so that a code left by an earlier call cannot pass for the one expected.
        errno = 0;
        EXPECT_FALSE(output_can_be_written(dir + "/" + c.name, place)) << c.name;
        EXPECT_EQ(errno, c.error) << c.name;
    }
    CloseHandle(viewer);
    // Windows does not delete a read-only file, so the attribute is taken off to let the folder be
    // cleared later.
    SetFileAttributesW(wide_of(dir + "/read-only.png").c_str(), FILE_ATTRIBUTE_NORMAL);
    // The refused checks leave no trial file behind.
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"open.png", "read-only.png"}));
}

TEST(WindowsFiles, StaleTemporariesGoAndHeldOnesStay) {
    const std::string dir = test_dir("windows_stale");
    write_text(dir + "/.manafall-Stale1", "left by a run the system could not clean up after");
    write_text(dir + "/.manafall-Held22", "its writer still runs");
    write_text(dir + "/.manafall-kept-123456", "not a temporary name");
    // Sharing just reading, this handle stands for a running writer: an attempt to open the file
    // for deletion fails while it lives.
    const HANDLE writer = opened(dir + "/.manafall-Held22", GENERIC_WRITE, FILE_SHARE_READ);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    OutputFile out;
    // Writing an ordinary output is what sets off the sweep of its folder. The writer must stay
    // open until finish has returned, or its file would count as stale too.
    ASSERT_TRUE(out.open(dir + "/out.raw"));
    ASSERT_TRUE(out.finish());
    CloseHandle(writer);
    EXPECT_EQ(files_in(dir),
              (std::vector<std::string>{".manafall-Held22", ".manafall-kept-123456", "out.raw"}));
}

TEST(WindowsFiles, ARunKilledOutrightLeavesNoTemporaryFile) {
    // The system removes them as the run goes, however it goes.
    const std::string dir = test_dir("windows_killed");
    bool seen = false;
    // The limit of 100000000 ms is over 27 hours, so the run cannot end by itself before it is
    // killed.
    const RunResult run = run_program(
        dir, native_path(MANAFALL_BINARY),
        {"--headless", "--max-ms", "100000000", "--data", MANAFALL_DATA_DIR, "--trace", "t.txt",
         "--record", "r.gif", "--record-keys", "k.keys", "--snapshot-at", "0:under_way.raw"},
        {}, [&](HANDLE process, DWORD) {
            // Up to 1200 waits of 50 ms, a minute in all, for the snapshot that shows the run has
            // begun.
            for (int i = 0; i < 1200 && !fs::exists(path_of(dir + "/under_way.raw")); ++i)
                Sleep(50);
            // The trace, the GIF and the recorded keys are still being written; the snapshot is
            // finished and already has its own name. The result is kept for a check after the run,
            // because the process has to be ended first whatever it says.
            seen = temporaries_in(dir).size() == 3;
            // The process gets no chance to run its own cleanup, and 9 becomes the exit status
            // checked below.
            TerminateProcess(process, 9);
            // Termination is asynchronous: the files go when the system closes the process's
            // handles, so listing the folder without this wait could still find them.
            WaitForSingleObject(process, 60000);
        });
    EXPECT_EQ(run.status, 9) << run.output;
    EXPECT_TRUE(seen) << "the run was under way with its three outputs";
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"under_way.raw"});
}
