// The outputs as a user finds them: where a path leads (links, devices, standard output and
// standard error by any name), two outputs or an output and an input on one file, the modes of
// replaced files, names as long as the system allows, places the final rename cannot take,
// pipes without a reader, signals that leave no temporary file, and the temporary files of a
// run killed outright removed by the next.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

// Runs the built game through shell commands and judges it by its exit status, its words on
// standard error and the files it leaves. Commands go through run_in, while wait_for and
// signal_until_gone only return shell text, which a test pastes into a command to act while the
// game is under way. The loops count on test_dir giving an empty folder for each case. A snapshot
// at 0 ms (early.raw, under_way.raw) is the sign that a run has begun. The statuses expected are 0
// for a complete run, 2 for an output refused beforehand, 4 for one that failed later, and 130
// after INT.
const std::string binary = "'" MANAFALL_BINARY "'";
// The spaces at both ends let it stand between two options, as in "--max-ms 100" + data + "--trace
// t.txt".
const std::string data = std::string(" --data '") + MANAFALL_DATA_DIR + "' ";

// A shell command in dir, with the game as $GAME and no user's config file (the game passes
// over a relative XDG_CONFIG_HOME, and would read the one in HOME).
RunResult run_in(const std::string& dir, const std::string& command) {
    // The braces make the whole command depend on the cd, so nothing runs in the wrong folder when
    // that fails. The closing "; }" is added here, so a command must neither be empty after a
    // semicolon nor end in a semicolon or an ampersand. GAME is a shell variable that is not
    // exported: a shell started by the command does not know it.
    return run_command("cd '" + dir + "' && { GAME=" + binary +
                       "; XDG_CONFIG_HOME='" MANAFALL_TEST_TMP "/no-user-config-folder'; export " +
                       "XDG_CONFIG_HOME; " + command + "; }");
}

// symlink_status looks at the link itself. With status the link would be followed, and the answer
// would be about its target.
bool is_link(const std::string& path) {
    return fs::is_symlink(fs::symlink_status(path));
}

// Goes by the prefix alone, so a name such as .manafall-notes counts too; the test that puts such
// names in its folder filters them out itself.
bool has_temporaries(const std::string& dir) {
    const std::vector<std::string> names = files_in(dir);
    return std::any_of(names.begin(), names.end(),
                       [](const std::string& name) { return name.starts_with(".manafall-"); });
}

// A shell loop that waits (up to a minute) until the file is there and not empty.
std::string wait_for(const std::string& file) {
    // 1200 turns of 0.05 s make the minute. When the time is up the loop just ends and the
    // commands after it run, so a missing file shows in the test's later checks. The text ends in
    // "; ", ready for the next command to follow directly.
    return "for i in $(seq 1200); do [ -s " + file + " ] && break; sleep 0.05; done; ";
}

// Sends a signal to $pid until it has gone (up to a minute): one that comes just before the
// program waits would be taken and the wait go on. Its status goes to `status`.
std::string signal_until_gone(const std::string& name) {
    // The signal's name comes without SIG, and the caller must have set pid to a child of the same
    // shell, or wait could not give its status. kill fails once the process is gone, which ends
    // the loop early. A process that died of a signal is given as 128 plus the signal's number.
    // Unlike the text of wait_for, this one has no semicolon at its end.
    return "for i in $(seq 600); do kill -s " + name +
           " $pid 2>/dev/null || break; sleep 0.1; done; wait $pid; echo $? > status";
}

std::string status_in(const std::string& dir) {
    // echo ends the number with a newline, which is taken off so that tests can compare with plain
    // text such as "130".
    std::string text = read_text(dir + "/status");
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

}  // namespace

TEST(Outputs, ALinkStaysALinkAndWhatItLeadsToIsWritten) {
    struct Case {
        const char* what;
        const char* setup;
        const char* option;   // writes to `out`
        const char* written;  // the file that must get the output
    };
    // /proc/self/fd/1 is resolved by the process that opens it, so within the game the link leads
    // to the game's own standard output, which the command sends to shot. A relative link counts
    // from the folder it is in: out leads to a/next, whose target f is therefore a/f.
    const Case cases[] = {
        {"link to standard output", "ln -s /proc/self/fd/1 out", "--snapshot", "shot"},
        {"link to standard output", "ln -s /proc/self/fd/1 out", "--record", "shot"},
        {"link to standard output", "ln -s /proc/self/fd/1 out", "--record-keys", "shot"},
        {"link to standard output", "ln -s /proc/self/fd/1 out", "--trace", "shot"},
        {"link to a file elsewhere", "mkdir -p a/b && echo old > a/b/f && ln -s a/b/f out",
         "--snapshot", "a/b/f"},
        {"link to a link to nothing yet", "mkdir a && ln -s a/next out && ln -s f a/next",
         "--trace", "a/f"},
    };
    for (const Case& c : cases) {
        const std::string dir = test_dir("outputs_links");
        const RunResult run =
            run_in(dir, std::string(c.setup) + " && $GAME --headless --max-ms 500" + data +
                            c.option + " out > shot 2>err");
        const std::string what = std::string(c.what) + ", " + c.option;
        EXPECT_EQ(run.status, 0) << what << ": " << run.output << read_text(dir + "/err");
        EXPECT_TRUE(is_link(dir + "/out")) << what;
        const std::string written = read_text(dir + "/" + c.written);
        // The earlier content, "old" with its newline, is 4 bytes, so a file left as it was fails
        // here. Output added after it would be long enough, but fails the next check.
        EXPECT_GT(written.size(), 10u) << what;
        EXPECT_FALSE(written.starts_with("old")) << what;
        EXPECT_FALSE(has_temporaries(dir)) << what;
    }
}

TEST(Outputs, TheSameFileTwiceIsRefusedBeforeTheRunNamingBoth) {
    struct Case {
        const char* setup;
        const char* options;
        const char* first;  // the options the line names
        const char* second;
    };
    // The pairs meet in different ways: by the same name, by another spelling (./sub/../t.txt),
    // through a link whose target does not exist yet, as standard output under two names, and as
    // an output on a file the game reads. In the case with "> o" the file is made in the setup, so
    // that the shell's redirection does not add a name to the folder.
    const Case cases[] = {
        {"", "--trace same --snapshot same", "--trace same", "--snapshot same"},
        {"", "--record x.gif --snapshot x.gif", "--snapshot x.gif", "--record x.gif"},
        {"", "--record-keys k --trace k", "--trace k", "--record-keys k"},
        {"", "--snapshot-at 10:s.raw --snapshot-at 50:s.raw", "--snapshot-at 10:s.raw",
         "--snapshot-at 50:s.raw"},
        {"mkdir sub", "--trace t.txt --record-keys ./sub/../t.txt", "--trace t.txt",
         "--record-keys ./sub/../t.txt"},
        {"ln -s t.txt link", "--trace t.txt --snapshot link", "--trace t.txt", "--snapshot link"},
        {"", "--trace - --snapshot -", "--trace -", "--snapshot -"},
        {"touch o", "--trace - --record /proc/self/fd/1 > o", "--trace -",
         "--record /proc/self/fd/1"},
        {"echo @50:esc > k.keys", "--keys-file k.keys --trace k.keys", "--trace k.keys",
         "--keys-file k.keys"},
        {"echo 'max-ms = 50' > c.conf", "--config c.conf --record c.conf", "--record c.conf",
         "c.conf"},
        {"mkdir d && cp \"$DATA\"/menu.dat d/", "--data d --snapshot d/menu.dat",
         "--snapshot d/menu.dat", "d/menu.dat"},
        // A data file missing from the folder is still an input: the game would read it.
        {"mkdir d && cp \"$DATA\"/menu.dat d/", "--data d --snapshot d/maps.dat",
         "--snapshot d/maps.dat", "d/maps.dat"},
    };
    for (const Case& c : cases) {
        const std::string dir = test_dir("outputs_same");
        // An empty setup becomes "true", because run_in puts "; }" after the command and the shell
        // takes no empty command between two semicolons.
        ASSERT_EQ(run_in(dir, std::string("DATA='") + MANAFALL_DATA_DIR + "'; " +
                                  (*c.setup ? c.setup : "true"))
                      .status,
                  0)
            << c.setup;
        const std::vector<std::string> before = files_in(dir);
        const std::string keys_before = read_text(dir + "/k.keys");
        // The common data option is left out, since some cases give a --data of their own.
        const RunResult run =
            run_in(dir, std::string("$GAME 2>err --headless --max-ms 100 ") + c.options);
        const std::string err = read_text(dir + "/err");
        EXPECT_EQ(run.status, 2) << c.options << ": " << err;
        // One line is the refusal alone. The note on where the game data is, which a run also
        // writes to standard error, would make a second.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.options << ": " << err;
        EXPECT_NE(err.find(c.first), std::string::npos) << c.options << ": " << err;
        EXPECT_NE(err.find(c.second), std::string::npos) << c.options << ": " << err;
        std::vector<std::string> after = files_in(dir);
        // The redirection has made err by now, so find has a name to return; erasing at end()
        // would be undefined.
        after.erase(std::find(after.begin(), after.end(), "err"));
        EXPECT_EQ(after, before) << c.options << ": nothing written";
        EXPECT_EQ(read_text(dir + "/k.keys"), keys_before) << c.options;
    }
}

TEST(Outputs, AReplacedFileKeepsItsModeAndAHardLinkTheOldContent) {
    const std::string dir = test_dir("outputs_modes");
    for (const char* name : {"private.raw", "shared.txt", "group.keys"})
        write_text(dir + "/" + name, "old");
    ::chmod((dir + "/private.raw").c_str(), 0600);
    ::chmod((dir + "/shared.txt").c_str(), 0664);
    ::chmod((dir + "/group.keys").c_str(), 0620);
    // kept.raw is a second name for the same file. A rename onto private.raw leaves the old file
    // under this name, while writing into private.raw would change what both names show.
    ASSERT_EQ(::link((dir + "/private.raw").c_str(), (dir + "/kept.raw").c_str()), 0);
    // Root can give a replaced file back to its owner.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown((dir + "/shared.txt").c_str(), 65534, 65534), 0);
    }
    const RunResult run = run_in(dir, "$GAME --headless --max-ms 100" + data +
                                          "--snapshot private.raw --trace shared.txt "
                                          "--record-keys group.keys");
    ASSERT_EQ(run.status, 0) << run.output;
    // With the common umask of 022 a new file gets 0644, which is none of these modes, so a mode
    // that was not carried over shows in each case.
    const struct {
        const char* name;
        unsigned mode;
    } kept[] = {{"private.raw", 0600}, {"shared.txt", 0664}, {"group.keys", 0620}};
    for (const auto& k : kept) {
        struct stat st {};
        ASSERT_EQ(::stat((dir + "/" + k.name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, k.mode) << k.name << std::oct << ": " << st.st_mode;
        EXPECT_NE(read_text(dir + "/" + k.name), "old") << k.name;
    }
    EXPECT_EQ(read_text(dir + "/kept.raw"), "old") << "replaced, not written into";
    struct stat shared {};
    ASSERT_EQ(::stat((dir + "/shared.txt").c_str(), &shared), 0);
    if (root) {
        EXPECT_EQ(shared.st_uid, 65534u);
        EXPECT_EQ(shared.st_gid, 65534u);
    }
}

TEST(Outputs, WhatTheUserCannotWriteIsRefusedBeforeTheRun) {
    // Nothing stops root from writing: root tries as nobody.
    std::string as_user;
    if (::geteuid() == 0) {
        if (run_command("command -v setpriv").status != 0) GTEST_SKIP() << "root, and no setpriv";
        as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    // The test folder is open to everyone, so a rename onto theirs would succeed in spite of its
    // 0444. The refusal must therefore come from looking at the file's own mode. In the case of
    // shut it is the folder that lets no new file be made.
    const char* const read_only = "echo old > theirs && chmod 0444 theirs";
    const struct {
        const char* setup;
        const char* option;
        const char* path;
    } cases[] = {
        {read_only, "--snapshot", "theirs"},
        {read_only, "--trace", "theirs"},
        {read_only, "--record", "theirs"},
        {read_only, "--record-keys", "theirs"},
        {"mkdir shut && chmod 0555 shut", "--snapshot", "shut/new"},
    };
    for (const auto& c : cases) {
        const std::string dir = test_dir("outputs_not_writable");
        ::chmod(dir.c_str(), 0777);
        ASSERT_EQ(run_in(dir, c.setup).status, 0);
        const std::vector<std::string> before = files_in(dir);
        // Standard error is not sent to a file here, as that file would be a new name in the
        // folder; the message is looked for in the output of the command instead. early.raw would
        // be a new name too, had the run begun.
        const RunResult run =
            run_in(dir, as_user + "$GAME --headless --max-ms 100" + data +
                            "--snapshot-at 0:early.raw " + c.option + " " + c.path);
        const std::string what = std::string(c.option) + " " + c.path;
        EXPECT_EQ(run.status, 2) << what << ": " << run.output;
        EXPECT_NE(run.output.find("Permission denied"), std::string::npos) << run.output;
        EXPECT_EQ(files_in(dir), before) << what << ": no run";
        // The case of the folder shut has no file theirs, and reading the missing file is expected
        // to give an empty text.
        EXPECT_EQ(read_text(dir + "/theirs"), fs::exists(dir + "/theirs") ? "old\n" : "") << what;
    }
}

TEST(Outputs, APlaceTheFinalRenameCannotTakeIsRefusedBeforeTheRunAsTheEndWouldSayIt) {
    const std::string probe = test_dir("outputs_rename_probe");
    // What this system and this user can set up: file flags, a mount of one's own, another user.
    const bool flags =
        run_command("cd '" + probe + "' && touch f && chattr +a f && chattr -a f").status == 0;
    // unshare -m gives the command mounts of its own, which end with it, so neither this probe nor
    // the case that uses it has a mount to undo.
    const bool mounts =
        run_command("cd '" + probe + "' && touch f g && unshare -m mount --bind f g").status == 0;
    // Stays empty when the tests are not run by root or setpriv is missing. The sticky folder case
    // is then passed over, as it needs a file that belongs to someone other than the user of the
    // run.
    std::string as_user;
    if (::geteuid() == 0 && run_command("command -v setpriv").status == 0)
        as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    const std::string run = "$GAME --headless --max-ms 100" + data + "--snapshot-at 0:early.raw ";
    const struct {
        const char* what;
        bool can;
        // The mount case puts its command in double quotes, so the outer shell fills in $GAME
        // before the inner sh starts; the inner one would find the variable empty.
        std::string setup, command, undo;
        // The texts are those of the error a rename onto the place gives: EPERM for the file flags
        // and the sticky folder, EBUSY for a name something is mounted on. In the sticky folder
        // the file has mode 0666 and can be opened for writing, so opening it is no sufficient
        // test: there only the owner of the file or of the folder, or root, may replace it.
        const char* error;
    } cases[] = {
        {"an append-only file", flags, "echo old > d/t && chattr +a d/t", run + "--trace d/t",
         "chattr -a d/t", "cannot write trace d/t: Operation not permitted"},
        {"an immutable file", flags, "echo old > d/t && chattr +i d/t", run + "--record d/t",
         "chattr -i d/t", "cannot write recording d/t: Operation not permitted"},
        {"an append-only folder", flags, "echo old > d/t && chattr +a d", run + "--snapshot d/t",
         "chattr -a d", "cannot write snapshot d/t: Operation not permitted"},
        {"a new file in an append-only folder", flags, "chattr +a d", run + "--trace d/new",
         "chattr -a d", "cannot write trace d/new: Operation not permitted"},
        {"a file mounted over its name", mounts, "echo old > d/t && touch other",
         "unshare -m sh -c \"mount --bind other d/t && " + run + "--record-keys d/t\"", "",
         "cannot write recorded keys d/t: Device or resource busy"},
        {"another's file in a sticky folder", !as_user.empty(),
         "chmod 1777 d && echo old > d/t && chmod 0666 d/t", as_user + run + "--trace d/t", "",
         "cannot write trace d/t: Operation not permitted"},
    };
    bool any = false;
    for (const auto& c : cases) {
        if (!c.can) continue;
        any = true;
        const std::string dir = test_dir("outputs_rename_refused");
        ::chmod(dir.c_str(), 0777);
        // The setup is done by the user of the tests, not through as_user, so in the sticky folder
        // both the file and the folder belong to root.
        ASSERT_EQ(run_in(dir, "mkdir d && " + c.setup).status, 0) << c.what;
        const RunResult result = run_in(dir, c.command + " 2>err");
        const std::string err = read_text(dir + "/err");
        // Undone before the checks, whatever the run gave: while a flag is set the file cannot be
        // deleted, and the folder could not be cleared for the next case.
        if (!c.undo.empty()) run_in(dir, c.undo);
        EXPECT_EQ(result.status, 2) << c.what << ": " << err;
        EXPECT_NE(err.find(c.error), std::string::npos) << c.what << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.what << ": " << err;
        EXPECT_FALSE(fs::exists(dir + "/early.raw")) << c.what << ": the run did not start";
        EXPECT_EQ(read_text(dir + "/d/t"), fs::exists(dir + "/d/t") ? "old\n" : "") << c.what;
        EXPECT_FALSE(has_temporaries(dir + "/d")) << c.what;
    }
    // A case that cannot be set up is passed over without a word, so with none left the test
    // counts as skipped rather than passed.
    if (!any) GTEST_SKIP() << "no file flags, mounts or other user here";
}

TEST(Outputs, NamesAndPathsAsLongAsTheSystemTakesAreWrittenAndLongerOnesRefusedAtOnce) {
    const std::string dir = test_dir("outputs_long");
    // A folder whose path, with a one-letter name, is as long as a path can be (PATH_MAX - 1).
    std::string deep = dir;
    // Adds 201 bytes at a time while at least one byte of name still fits after them, and the last
    // folder fills up to 4093. From a dir of 60 bytes, 20 turns give 4080, and "/" with 12 letters
    // e gives 4093. That last name has between 1 and 201 letters, within the 255 a name may have.
    while (deep.size() + 1 + 201 < 4093)
        deep += "/" + std::string(200, 'd');
    deep += "/" + std::string(4093 - deep.size() - 1, 'e');
    fs::create_directories(deep);
    const std::string shallow = fs::path(deep).parent_path().string();
    // The names are 255 and 256 bytes long with their endings, the paths 4095, 4095 and 4096.
    // Beside deep/x a temporary name of 16 bytes, such as .manafall-abc123, would make a path of
    // 4110, so this output has to be written although the full path of such a file is over the
    // limit.
    const struct {
        std::string path;
        int status;
    } cases[] = {
        {dir + "/" + std::string(251, 'n') + ".raw", 0},
        {dir + "/" + std::string(252, 'n') + ".png", 2},
        {deep + "/x", 0},
        {shallow + "/" + std::string(4095 - shallow.size() - 1, 'n'), 0},
        {deep + "/xy", 2},
    };
    for (const auto& c : cases) {
        const std::string what = std::to_string(fs::path(c.path).filename().string().size()) +
                                 " bytes in a path of " + std::to_string(c.path.size());
        const RunResult run =
            run_in(dir, "$GAME --headless --max-ms 100" + data +
                            "--snapshot-at 0:early.raw --snapshot '" + c.path + "'");
        EXPECT_EQ(run.status, c.status) << what << ": " << run.output;
        // One that cannot be made is refused before the run.
        EXPECT_EQ(fs::exists(dir + "/early.raw"), c.status == 0) << what;
        // Asking about a name that is too long is itself an error, and without the error code
        // exists would throw.
        std::error_code ignored;
        EXPECT_EQ(fs::exists(c.path, ignored), c.status == 0) << what;
        if (c.status != 0) {
            EXPECT_NE(run.output.find("too long"), std::string::npos) << run.output;
        }
        EXPECT_FALSE(has_temporaries(fs::path(c.path).parent_path().string())) << what;
        // All cases share one folder, so an early.raw left behind would make a refused run look as
        // if it had begun.
        fs::remove(c.path, ignored);
        fs::remove(dir + "/early.raw", ignored);
    }
}

TEST(Outputs, DashIsStandardOutputForEveryOutput) {
    const struct {
        const char* option;
        std::size_t size;  // 0: any
    } cases[] = {
        {"--snapshot", 65536 + 768}, {"--record", 0}, {"--record-keys", 0}, {"--trace", 0}};
    for (const auto& c : cases) {
        const std::string dir = test_dir("outputs_dash");
        const RunResult run = run_in(
            dir, std::string("$GAME --headless --max-ms 100") + data + c.option + " - > out");
        EXPECT_EQ(run.status, 0) << c.option << ": " << run.output;
        // Shows that no file called "-" was made, and that no temporary file stayed.
        EXPECT_EQ(files_in(dir), std::vector<std::string>{"out"}) << c.option;
        const std::size_t size = read_file(dir + "/out").size();
        if (c.size) {
            EXPECT_EQ(size, c.size) << c.option;
        }
        EXPECT_GT(size, 0u) << c.option;
    }
}

TEST(Outputs, StandardOutputOrErrorByAnyNameIsWrittenWhereItStands) {
    // A run as nobody, when root runs the tests, for a folder only root may write.
    std::string as_user;
    if (::geteuid() == 0 && run_command("command -v setpriv").status == 0)
        as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    const std::string run = "$GAME --headless --max-ms 200" + data;
    // The trace counts a thousand to the millisecond: --max-ms 200 ends it at 200000.
    const std::string trace_start = "0 seed 0\n", trace_end = "200000 exit 0\n";
    // What was in the log before must stay, so the output has to go through the descriptor that is
    // already open: a rename onto log would lose "previous", and so would opening it again with
    // truncation. The footer tells whether the position is shared with the shell, as output
    // written at a position of its own would be overwritten by it. With --trace log the name must
    // be recognised as the file standard output already leads to.
    const struct {
        const char* what;
        std::string command;  // writes `log`
        std::string start, end;
    } cases[] = {
        {"appended", "echo previous > log && " + run + "--trace /dev/stdout >> log 2>err",
         "previous\n" + trace_start, trace_end},
        {"between the shell's lines",
         "{ echo header; " + run + "--trace /dev/stdout 2>err; echo footer; } > log",
         "header\n" + trace_start, trace_end + "footer\n"},
        {"with standard error's note", run + "--trace /dev/stdout > log 2>&1",
         "manafall: game data from", trace_end},
        {"standard error by its descriptor",
         "echo previous > log && " + run + "--record-keys /proc/self/fd/2 2>>log",
         "previous\nmanafall: game data from", "# max-ms 200\n"},
        {"a link to standard output",
         "ln -s /dev/stdout out && echo previous > log && " + run + "--trace out >> log 2>err",
         "previous\n" + trace_start, trace_end},
        {"the file's own name", "echo previous > log && " + run + "--trace log >> log 2>err",
         "previous\n" + trace_start, trace_end},
        {"in a folder the user may not write",
         "mkdir shut && touch shut/log && chmod 0666 shut/log && chmod 0555 shut && " + as_user +
             run + "--trace /dev/stdout > shut/log 2>err && mv shut/log log",
         trace_start, trace_end},
    };
    for (const auto& c : cases) {
        const std::string dir = test_dir("outputs_standard");
        ::chmod(dir.c_str(), 0777);
        const RunResult result = run_in(dir, c.command);
        EXPECT_EQ(result.status, 0) << c.what << ": " << result.output << read_text(dir + "/err");
        const std::string log = read_text(dir + "/log");
        EXPECT_TRUE(log.starts_with(c.start)) << c.what << ":\n" << log.substr(0, 200);
        // On failure the last 200 bytes are printed; the min keeps the subtraction from wrapping
        // round when the log is shorter.
        EXPECT_TRUE(log.ends_with(c.end))
            << c.what << ":\n"
            << log.substr(log.size() - std::min<std::size_t>(log.size(), 200));
        EXPECT_FALSE(has_temporaries(dir)) << c.what;
    }
}

TEST(Outputs, AClosedPipeIsAFailedOutputAndTheOthersComplete) {
    const std::string dir = test_dir("outputs_closed_pipe");
    // head leaves after one line, so a later write to the trace finds the pipe closed. The status
    // of a pipeline is that of head, hence the game's own goes to a file. If SIGPIPE were left to
    // end the game, that would be 141 (128 + 13), and the snapshot and the recording would not be
    // completed.
    const RunResult run =
        run_in(dir, "{ $GAME --headless --max-ms 60000" + data +
                        "--trace - --snapshot s.png --record r.gif 2>err; echo $? > status; } | "
                        "head -1");
    EXPECT_EQ(run.output, "0 seed 0\n");
    EXPECT_EQ(status_in(dir), "4");
    const std::string err = read_text(dir + "/err");
    EXPECT_NE(err.find("manafall: cannot write trace to standard output: Broken pipe\n"),
              std::string::npos)
        << err;
    const auto gif = read_file(dir + "/r.gif");
    ASSERT_GT(gif.size(), 6u);
    EXPECT_EQ(gif.back(), 0x3B) << "the GIF has its trailer";
    EXPECT_GT(read_file(dir + "/s.png").size(), 0u);
    EXPECT_FALSE(has_temporaries(dir));
}

TEST(Outputs, APipeWithoutAReaderWaitsUntilASignalEndsTheRunWithItsStatus) {
    // The trace and the recording are opened before the run, a snapshot at the end.
    for (const char* option : {"--trace", "--record", "--snapshot"}) {
        const std::string dir = test_dir("outputs_fifo");
        // The run says where its data is just before it opens its outputs.
        const RunResult run = run_in(
            dir,
            std::string("mkfifo pipe && { $GAME --headless --max-ms 100 --record-keys k.keys") +
                data + option + " pipe 2>err & pid=$!; " + wait_for("err") +
                signal_until_gone("INT") + "; }");
        EXPECT_EQ(run.status, 0) << run.output;
        // 130 is 128 + 2, the number of INT. Opening a pipe for writing blocks until someone reads
        // it, so the signal has to break that wait, and the recorded keys are a second output
        // whose temporary file must go as well.
        EXPECT_EQ(status_in(dir), "130") << option << ": " << read_text(dir + "/err");
        EXPECT_FALSE(has_temporaries(dir)) << option;
    }
    // Stopped at its limit, the run's end is under way when the signal comes: the trace ends
    // with the status the process ends with all the same.
    const std::string dir = test_dir("outputs_fifo_trace");
    // The braces keep mkfifo in the foreground and put the game alone in the background, so the
    // pipe exists before the game looks for it and $! is the game.
    run_in(dir, "mkfifo pipe && { $GAME --headless --max-ms 100 --trace t.txt" + data +
                    "--snapshot pipe 2>err & pid=$!; " + wait_for("err") +
                    signal_until_gone("INT") + "; }");
    EXPECT_EQ(status_in(dir), "130") << read_text(dir + "/err");
    const std::vector<std::string> trace = read_lines(dir + "/t.txt");
    // back() on an empty list would be undefined, so the test stops here when there is no trace.
    ASSERT_FALSE(trace.empty());
    EXPECT_TRUE(trace.back().ends_with(" exit 130")) << trace.back();
}

TEST(Outputs, AFileInPlaceStaysWholeUntilTheNewOneIsComplete) {
    // A run killed outright (no signal that can be caught) leaves the earlier trace as it was.
    const std::string dir = test_dir("outputs_whole");
    write_text(dir + "/t.txt", "good\n");
    // The limit is far off, so the run is still going when under_way.raw appears and cat reads
    // t.txt. The game's notes are thrown away to let the old trace come first in the output.
    const RunResult run =
        run_in(dir, "$GAME --headless --max-ms 100000000" + data +
                        "--trace t.txt --snapshot-at 0:under_way.raw 2>/dev/null & pid=$!; " +
                        wait_for("under_way.raw") + "cat t.txt; kill -KILL $pid; wait $pid");
    // The 5 characters are "good" with its newline. More may follow them, such as the shell's word
    // on the killed job.
    EXPECT_EQ(run.output.substr(0, 5), "good\n") << "the old trace while the run goes on";
    EXPECT_EQ(read_text(dir + "/t.txt"), "good\n") << "the old trace after the run was killed";
}

TEST(Outputs, TemporariesOfARunKilledOutrightAreRemovedByTheNextRunInTheirFolder) {
    const std::string dir = test_dir("outputs_stale");
    // Named like temporary files and not ones: left alone.
    const std::vector<std::string> others = {".manafall-notes", ".manafall-pipe00",
                                             ".manafall-dir000"};
    // Leaves out the names in others, which differ from real ones in two ways: .manafall-notes has
    // five characters after the dash instead of six, while the other two have the right form but
    // are a pipe and a folder, not regular files.
    const auto temporaries = [&] {
        std::vector<std::string> names;
        for (const std::string& name : files_in(dir))
            if (name.starts_with(".manafall-") &&
                std::find(others.begin(), others.end(), name) == others.end())
                names.push_back(name);
        return names;
    };
    // A run waits at a pipe without a reader, its other outputs under way.
    const std::string waits = "$GAME --headless --max-ms 2000" + data;
    // The snapshot at 1 ms goes to the pipe called killed, which nobody reads, so the run stands
    // still there with its trace and recording unfinished. By then killed.raw is complete and
    // shows that the outputs are open. 128 + 9 is the status of a process ended by KILL.
    ASSERT_EQ(
        run_in(dir,
               "touch .manafall-notes && mkfifo .manafall-pipe00 && mkdir "
               ".manafall-dir000 && mkfifo killed live && " +
                   waits +
                   "--trace t --record r.gif --snapshot-at 0:killed.raw --snapshot-at 1:killed "
                   "2>/dev/null & pid=$!; " +
                   wait_for("killed.raw") + "kill -KILL $pid; wait $pid")
            .status,
        128 + 9);
    const std::vector<std::string> left = temporaries();
    ASSERT_EQ(left.size(), 2u) << "the trace and the recording";
    // One still written, by a run that goes on, is never removed.
    const RunResult run = run_in(
        dir, "{ " + waits + "--trace l.txt --snapshot-at 0:under_way.raw --snapshot-at 1:live " +
                 "2>/dev/null; echo $? > status; } & " + wait_for("under_way.raw") + waits +
                 "--snapshot s.raw; echo $? > later; ls -a > seen; timeout 60 cat live > "
                 "/dev/null; wait");
    // later has the status of the second run, which begins and ends while the first is held at the
    // pipe live. seen lists the folder at that moment, before cat reads the pipe and lets the
    // first run finish.
    EXPECT_EQ(read_text(dir + "/later"), "0\n") << run.output;
    const std::vector<std::string> seen = read_lines(dir + "/seen");
    for (const std::string& name : left)
        EXPECT_EQ(std::count(seen.begin(), seen.end(), name), 0) << name << " stayed";
    for (const std::string& name : others)
        EXPECT_EQ(std::count(seen.begin(), seen.end(), name), 1) << name << " was removed";
    // Three are the names in others, and the fourth is the unfinished l.txt. ls needed -a to show
    // them, as they begin with a dot.
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                            [](const std::string& name) { return name.starts_with(".manafall-"); }),
              4)
        << "the trace of the run that goes on";
    EXPECT_EQ(status_in(dir), "0");
    EXPECT_TRUE(read_text(dir + "/l.txt").ends_with("exit 0\n"));
    EXPECT_TRUE(temporaries().empty());
}

TEST(Outputs, AFinalRenameThatFailsIsAFailedOutputWithItsLineAndTheOthersComplete) {
    // Nothing stops root from writing: root's run is nobody's.
    std::string as_user;
    // Whether the run can be made by someone other than root, for whom the read-only folder would
    // be no obstacle.
    const bool user = ::geteuid() != 0 || run_command("command -v setpriv").status == 0;
    if (::geteuid() == 0) as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    const struct {
        const char* what;
        bool can;
        const char* during;  // while the run waits at the pipe
        const char* error;
        bool removed;  // the temporary file, by the run itself
    } cases[] = {
        {"its place made a folder", true, "mkdir d/t", "cannot write trace d/t: Is a directory",
         true},
        // Nothing can be removed from it until it is made writable again.
        {"its folder made read-only", user, "chmod 0555 d",
         "cannot write trace d/t: Permission denied", false},
    };
    for (const auto& c : cases) {
        if (!c.can) continue;
        const std::string dir = test_dir("outputs_rename_failed");
        ::chmod(dir.c_str(), 0777);
        // The order is what makes the rename fail: under_way.raw shows that the check before the
        // run has passed, the run then waits at the pipe while the place of the trace is spoilt,
        // and cat lets it go on to its end. The folder and the pipe are opened to everyone because
        // the run may be nobody's.
        const RunResult run =
            run_in(dir, "mkdir d && chmod 0777 d && mkfifo -m 0666 pipe && { " + as_user +
                            "$GAME --headless --max-ms 2000" + data +
                            "--trace d/t --snapshot s.raw --snapshot-at 0:under_way.raw "
                            "--snapshot-at 1:pipe 2>err; echo $? > status; } & " +
                            wait_for("under_way.raw") + c.during +
                            " && timeout 60 cat pipe > /dev/null; wait");
        EXPECT_EQ(status_in(dir), "4") << c.what << ": " << run.output;
        const std::string err = read_text(dir + "/err");
        EXPECT_NE(err.find("manafall: " + std::string(c.error) + "\n"), std::string::npos)
            << c.what << ": " << err;
        EXPECT_EQ(read_file(dir + "/s.raw").size(), 65536u + 768u) << c.what;
        // Deleting a file takes write permission on its folder, so with d at 0555 the run cannot
        // remove its own temporary file and one is expected to be left.
        EXPECT_EQ(has_temporaries(dir + "/d"), !c.removed) << c.what;
        // Then the next run that writes there removes what is left.
        ::chmod((dir + "/d").c_str(), 0777);
        // The snapshot goes to d as well, because a run clears stale temporary files from the
        // folder it writes in.
        EXPECT_EQ(
            run_in(dir, as_user + "$GAME --headless --max-ms 100" + data + "--snapshot d/later.raw")
                .status,
            0)
            << c.what;
        EXPECT_FALSE(has_temporaries(dir)) << c.what;
        EXPECT_FALSE(has_temporaries(dir + "/d")) << c.what;
    }
}

TEST(Outputs, AFaultSignalLeavesNoTemporaryFile) {
    for (const char* name : {"SEGV", "ABRT", "BUS", "FPE", "ILL", "SYS", "TRAP"}) {
        const std::string dir = test_dir("outputs_fault");
        // A core file would count as a file left behind, so none may be made. Standard error is
        // not sent to a file for the same reason.
        const RunResult run =
            run_in(dir, "ulimit -c 0; $GAME --headless --max-ms 100000000" + data +
                            "--trace t.txt --record r.gif --snapshot-at 0:under_way.raw & "
                            "pid=$!; " +
                            wait_for("under_way.raw") + signal_until_gone(name));
        // The trace and the recording get their names at the end of a run, which this one does not
        // reach, so neither t.txt nor r.gif is there; under_way.raw was complete before the
        // signal.
        EXPECT_EQ(files_in(dir), (std::vector<std::string>{"status", "under_way.raw"}))
            << name << ": " << run.output;
        EXPECT_NE(status_in(dir), "0") << name;
    }
}
