// Files on disk: only a regular file is read, and at once, from the offset and up to the limit
// asked for; outputs are made beside their place, with a new file's permissions, and renamed
// onto it.
#include "files/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>

#include "files/posix/system.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

// Reads path as a whole; a read still waiting after some seconds fails the test, and a writer
// opened on the pipe then lets it go on.
FileRead read_without_waiting(const std::string& path) {
    auto read = std::async(std::launch::async, [&] {
        return read_regular_file(path, 0, 1 << 20, Longer::read_the_start);
    });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << path << ": the read waits";
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
    }
    return read.get();
}

// A socket bound at path, left there when it is closed.
void make_socket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path) << path;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    // Handing the address to bind is what the sockets interface asks.
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

mode_t permissions_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

}  // namespace

TEST(FileReading, AnythingButARegularFileIsRefusedAtOnceAndNamed) {
    const std::string dir = test_dir("files_kinds");
    ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0600), 0);
    make_socket(dir + "/socket");
    fs::create_directory(dir + "/folder");
    // A socket cannot even be opened; the others are opened without waiting, then refused.
    struct Case {
        std::string path;
        const char* kind;
        FileRead::Failure failure;
    };
    const Case cases[] = {
        {dir + "/folder", "a folder", FileRead::Failure::not_regular},
        {dir + "/pipe", "a pipe", FileRead::Failure::not_regular},
        {dir + "/socket", "a socket", FileRead::Failure::open},
        {"/dev/null", "a device", FileRead::Failure::not_regular},
    };
    for (const Case& c : cases) {
        const FileRead read = read_without_waiting(c.path);
        EXPECT_EQ(read.failure, c.failure) << c.path;
        EXPECT_TRUE(read.bytes.empty()) << c.path;
        if (read.failure == FileRead::Failure::not_regular) {
            ASSERT_NE(read.kind, nullptr) << c.path;
            EXPECT_STREQ(read.kind, c.kind) << c.path;
        }
        ASSERT_NE(not_a_file(c.path), nullptr) << c.path;
        EXPECT_STREQ(not_a_file(c.path), c.kind) << c.path;
    }
    // A regular file, and nothing at all, are not "in the way".
    write_file(dir + "/file", {1});
    EXPECT_EQ(not_a_file(dir + "/file"), nullptr);
    EXPECT_EQ(not_a_file(dir + "/missing"), nullptr);
    const FileRead missing = read_without_waiting(dir + "/missing");
    EXPECT_EQ(missing.failure, FileRead::Failure::open);
    EXPECT_EQ(missing.error, ENOENT);
}

TEST(FileReading, TheBytesFromTheOffsetUpToTheLimitAndTheWholeSize) {
    const std::string path = test_dir("files_offsets") + "/ten";
    write_file(path, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    struct Case {
        uint64_t offset;
        std::size_t limit;
        Longer longer;
        FileRead::Failure failure;
        std::vector<uint8_t> bytes;
    };
    using enum Longer;
    const FileRead::Failure read = FileRead::Failure::none, refused = FileRead::Failure::too_long;
    const Case cases[] = {
        {0, 10, read_the_start, read, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {0, 4, read_the_start, read, {0, 1, 2, 3}},
        {3, 4, read_the_start, read, {3, 4, 5, 6}},
        {6, 10, read_the_start, read, {6, 7, 8, 9}},  // shorter than asked
        {10, 1, read_the_start, read, {}},
        {11, 1, read_the_start, read, {}},
        {UINT64_MAX, 400, read_the_start, read, {}},
        {0, 10, refuse, read, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},  // exactly the limit
        {0, 9, refuse, refused, {}},
        {6, 4, refuse, read, {6, 7, 8, 9}},
        {5, 4, refuse, refused, {}},
    };
    for (const Case& c : cases) {
        const FileRead got = read_regular_file(path, c.offset, c.limit, c.longer);
        EXPECT_EQ(got.failure, c.failure) << c.offset << " " << c.limit;
        EXPECT_EQ(got.bytes, c.bytes) << c.offset << " " << c.limit;
        EXPECT_EQ(got.size, 10u) << c.offset << " " << c.limit;
    }
}

TEST(FileWriting, ANewFileAppearsOnlyWhenFinishedWithANewFilesPermissions) {
    const std::string dir = test_dir("files_beside");
    const std::string path = dir + "/out.dat";
    const mode_t mask = ::umask(027);
    OutputFile out;
    const bool opened = out.open(path);
    ::umask(mask);
    ASSERT_TRUE(opened) << std::strerror(errno);
    const std::vector<std::string> during = files_in(dir);
    ASSERT_EQ(during.size(), 1u);
    EXPECT_TRUE(during[0].starts_with(".manafall-")) << during[0];
    EXPECT_EQ(permissions_of(dir + "/" + during[0]), 0640u);
    EXPECT_GE(std::fputs("done", out.file()), 0);
    ASSERT_TRUE(out.finish()) << std::strerror(errno);
    EXPECT_EQ(read_file(path), (std::vector<uint8_t>{'d', 'o', 'n', 'e'}));
    EXPECT_EQ(permissions_of(path), 0640u);
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"out.dat"});

    // The data tool's form: the temporary file in the path's folder, renamed by the caller.
    std::string temp;
    ::umask(027);
    std::FILE* file = open_beside(dir + "/tool.dat", "wb", temp);
    ::umask(mask);
    ASSERT_NE(file, nullptr) << std::strerror(errno);
    EXPECT_EQ(fs::path(temp).parent_path(), fs::path(dir));
    EXPECT_EQ(std::fclose(file), 0);
    EXPECT_EQ(permissions_of(temp), 0640u);
    EXPECT_EQ(::unlink(temp.c_str()), 0);
}

// Whether a program other than its writer could lock the file at path now (as one removing
// stale temporary files does).
bool free_to_lock(const std::string& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return fd.get() >= 0 && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
}

TEST(FileWriting, ATemporaryFileIsHeldByItsWriterAsLongAsItHasItsName) {
    const std::string dir = test_dir("files_held");
    OutputFile out;
    ASSERT_TRUE(out.open(dir + "/out.dat")) << std::strerror(errno);
    const std::vector<std::string> during = files_in(dir);
    ASSERT_EQ(during.size(), 1u);
    EXPECT_TRUE(is_temporary_name(during[0].c_str())) << during[0];
    EXPECT_FALSE(free_to_lock(dir + "/" + during[0]));
    ASSERT_TRUE(out.finish()) << std::strerror(errno);
    EXPECT_TRUE(free_to_lock(dir + "/out.dat")) << "let go once it has its place";

    // The data tool renames its files after it has closed them.
    std::string temp;
    std::FILE* file = open_beside(dir + "/tool.dat", "wb", temp);
    ASSERT_NE(file, nullptr) << std::strerror(errno);
    EXPECT_EQ(std::fclose(file), 0);
    EXPECT_FALSE(free_to_lock(temp));
    EXPECT_EQ(::unlink(temp.c_str()), 0);

    for (const char* name : {".manafall-", ".manafall-abc12", ".manafall-abc1234",
                             ".manafall-abc-12", "manafall-abc123", ".Manafall-abc123"})
        EXPECT_FALSE(is_temporary_name(name)) << name;
}
