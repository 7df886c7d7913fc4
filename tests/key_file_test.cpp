// Keys as text: the names keystrokes are written with, key files, and recorded keys that
// replay as they were given.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "host/keys/keys.h"
#include "host/outputs/outputs.h"
#include "tests/support/files.h"

namespace {

// Searching backwards from position 0 leaves only position 0 to try, so a match further on does
// not count.
bool starts_with(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

}  // namespace

// Each case goes both ways: the key is turned into its name, and the name is parsed again as a key
// list. The third column differs from the first where the name cannot carry the scan code: {',',
// 51} is written "#44" and comes back as {',', 0}.
TEST(KeyName, EachKeystrokeIsWrittenAsTheItemThatTypesIt) {
    struct Case {
        Keystroke key;
        const char* name;
        Keystroke typed;  // what the item types
    };
    const Case cases[] = {
        {keystroke_enter, "enter", keystroke_enter},
        {keystroke_space, "space", keystroke_space},
        {{27, 1}, "esc", {27, 1}},
        {keystroke_up, "up", keystroke_up},
        {keystroke_down, "down", keystroke_down},
        {keystroke_left, "left", keystroke_left},
        {keystroke_right, "right", keystroke_right},
        {{'K', 37}, "K", {'K', 37}},
        {{'k', 37}, "k", {'k', 37}},
        {{'7', 8}, "7", {'7', 8}},
        {{'#', 0}, "#", {'#', 0}},
        {{'@', 0}, "@", {'@', 0}},
        {{':', 0}, ":", {':', 0}},
        {{'!', 0}, "!", {'!', 0}},
        {{'~', 0}, "~", {'~', 0}},
        {{',', 51}, "#44", {',', 0}},  // the one printable character that separates items
        {{1, 0}, "#1", {1, 0}},
        {{127, 0}, "#127", {127, 0}},
        {{255, 0}, "#255", {255, 0}},
        // Only the character reaches the game: a scan code no item gives is not kept.
        {{'K', 0}, "K", {'K', 37}},
        {{32, 0}, "space", keystroke_space},
        {{13, 0}, "#13", {13, 0}},
        {{27, 0}, "#27", {27, 0}},
    };
    for (const Case& c : cases) {
        const std::string name = key_name(c.key);
        EXPECT_EQ(name, c.name) << int{c.key.character} << "/" << int{c.key.scan};
        std::vector<TimedKey> typed;
        ASSERT_EQ(parse_key_list(name, typed), "") << name;
        // The name has no "@" time before it, so the key is expected at time 0.
        EXPECT_TRUE(same_keys(typed, {{0, c.typed}})) << name;
    }
    // An extended key other than the arrows has no item.
    EXPECT_EQ(key_name({0, 59}), "");
    // Character 0 marks these as extended keys. An empty name is how key_name reports that no item
    // exists, so a caller must check for it before writing the name into a list.
    EXPECT_EQ(key_name({0, 28}), "");
}

TEST(KeyFileText, LinesOfItemsCommentsAndTheRunsSettings) {
    struct Case {
        const char* text;
        // Times here are in microseconds while "@" counts milliseconds, so "@5:c" is expected at
        // 5000. The keys are listed by time, not in the order of the text: in "@9:x\n@3:y\nz" the
        // z takes over the 3 ms of y, and both come before x.
        std::vector<TimedKey> keys;
        // An empty value means that the text has no such line, which differs from a line that
        // gives 0: "# clock 0" must yield 0, and "# clocks stop" nothing.
        std::optional<uint32_t> clock = std::nullopt;
        std::optional<uint64_t> max_ms = std::nullopt;
        bool vanilla = false;
    };
    const Case cases[] = {
        {"", {}, {}, {}},
        {"# clock 3\n# vanilla\nup\n", {{0, keystroke_up}}, 3u, {}, true},
        {"#  vanilla\t\r\n", {}, {}, {}, true},
        {"# vanillas are flavours\n# plain vanilla\n", {}, {}, {}, false},
        {"\n\r\n\n", {}, {}, {}},
        // A time carries over to the items after it, from line to line.
        {"a,b\n@5:c\nd", {{0, {'a', 30}}, {0, {'b', 48}}, {5000, {'c', 46}}, {5000, {'d', 32}}}},
        {"# a comment, with commas\r\n\r\nenter\r\n# clock 77\r\n# max-ms 9000\r\n",
         {{0, keystroke_enter}},
         77,
         9000},
        // "#" and "#N" are keys; "# " starts a comment.
        {"#\n#5\n# 5\n@2:#,#\n", {{0, {'#', 0}}, {0, {5, 0}}, {2000, {'#', 0}}, {2000, {'#', 0}}}},
        {"# clock 4294967295\n# max-ms 1000000000\n", {}, 4294967295u, 1000000000},
        {"# clock 0\n# max-ms 0\n", {}, 0u, 0},
        {"#  clock\t12 \n", {}, 12u, {}},
        {"# clocks stop\n# max-ms-like words are comments\n", {}, {}, {}},
        {"@9:x\n@3:y\nz\n", {{3000, {'y', 21}}, {3000, {'z', 44}}, {9000, {'x', 45}}}},
        {"@010:a", {{10000, {'a', 30}}}},
    };
    for (const Case& c : cases) {
        // A new KeyFile for each case, because parsing adds to the keys already there.
        KeyFile file;
        EXPECT_EQ(parse_key_file(c.text, "keys.txt", file), "") << c.text;
        EXPECT_TRUE(same_keys(file.keys, c.keys)) << c.text;
        EXPECT_EQ(file.clock_seconds, c.clock) << c.text;
        EXPECT_EQ(file.max_ms, c.max_ms) << c.text;
        EXPECT_EQ(file.vanilla, c.vanilla) << c.text;
    }
}

TEST(KeyFileText, FaultsNameTheFileAndLineAndChangeNothing) {
    struct Case {
        // A std::string rather than a C string, because one case holds a zero byte, which would
        // end a C string before its first character.
        std::string text;
        int line;
        const char* says;
    };
    // Several numbers lie just past a limit: 1000000000 is the largest time and max-ms taken,
    // 4294967295 the largest clock, and character codes run from 1 to 255. Signs and hexadecimal
    // are refused even where the value itself would fit.
    const Case cases[] = {
        {"a\nxyz", 2, "bad key 'xyz'"},
        {"a,,b", 1, "empty key"},
        {"a,\nb", 1, "empty key"},
        {"\n\n@x:a", 3, "bad time in '@x:a'"},
        {"@+5:a", 1, "bad time"},
        {"@0x5:a", 1, "bad time"},
        {"@1000000001:a", 1, "bad time"},
        {"@5:", 1, "missing key after '@5:'"},
        {"#0", 1, "#1 to #255"},
        {"#256", 1, "#1 to #255"},
        {"a\r\rb", 1, "bad key 'a\\x0d\\x0db'"},
        {std::string("\0", 1), 1, "bad key '\\x00'"},
        {"# clock -1", 1, "bad '# clock -1'"},
        {"# clock 4294967296", 1, "bad '# clock 4294967296'"},
        {"# clock", 1, "bad '# clock'"},
        {"# clock 5 6", 1, "bad '# clock 5 6'"},
        {"# max-ms 1000000001", 1, "bad '# max-ms 1000000001'"},
        {"# max-ms +5", 1, "bad '# max-ms +5'"},
        {"# clock 1\nup\n# clock 1", 3, "a second '# clock' line"},
        {"# max-ms 1\n# max-ms 2", 2, "a second '# max-ms' line"},
        {"# vanilla please", 1, "bad '# vanilla please'"},
        {"# vanilla\nup\n# vanilla", 3, "a second '# vanilla' line"},
    };
    for (const Case& c : cases) {
        KeyFile file;
        const std::string error = parse_key_file(c.text, "keys.txt", file);
        EXPECT_TRUE(starts_with(error, "keys.txt line " + std::to_string(c.line) + ": "))
            << c.text << " -> " << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.text << " -> " << error;
        // Good lines before the fault must leave no trace either: in "# clock 1\nup\n# clock 1"
        // neither the first clock nor the key may be kept.
        EXPECT_TRUE(file.keys.empty() && !file.clock_seconds && !file.max_ms && !file.vanilla)
            << c.text;
    }
    // Whatever a line holds, the message stays one short line.
    KeyFile file;
    // The bad key is 100000 characters long, so a message that quoted it in full would fail the
    // limit below.
    const std::string error = parse_key_file(std::string(100000, 'x'), "keys.txt", file);
    EXPECT_LT(error.size(), 200u) << error;
}

TEST(KeyFileText, KeysJoinThoseGivenBeforeInTimeOrderAndAFaultLeavesThemAsTheyWere) {
    // Already in time order, with gaps before, between and after these two keys where the new ones
    // have to be merged in.
    const std::vector<TimedKey> before = {{3000, {'a', 30}}, {9000, {'b', 48}}};
    struct Case {
        const char* text;
        std::vector<TimedKey> keys;  // those of before included
    };
    const Case cases[] = {
        // At the same moment, the keys given before come first.
        {"@3:y,@1:z\n@9:x",
         {{1000, {'z', 44}},
          {3000, {'a', 30}},
          {3000, {'y', 21}},
          {9000, {'b', 48}},
          {9000, {'x', 45}}}},
        {"@10:c", {before[0], before[1], {10000, {'c', 46}}}},
        {"", before},
        {"c\n@5:d\nxyz", before},
        {"c,d\n# clock 1\n# clock 2", before},
        {"c,,d", before},
    };
    for (const Case& c : cases) {
        // Only the keys are filled beforehand; clock and max-ms start empty and vanilla false, so
        // that a "# clock" line in a case is not a second one.
        KeyFile file{before, {}, {}, false};
        // The returned error is not looked at, since some of the cases are faults on purpose: for
        // those the expected keys are just the ones of before.
        parse_key_file(c.text, "keys.txt", file);
        EXPECT_TRUE(same_keys(file.keys, c.keys)) << c.text;
        // A --keys list (one line) joins them in the same way.
        if (std::string_view(c.text).find('\n') != std::string_view::npos) continue;
        // Starts again from before, not from file.keys, which holds the case's keys already and
        // would get them twice.
        std::vector<TimedKey> listed = before;
        parse_key_list(c.text, listed);
        EXPECT_TRUE(same_keys(listed, c.keys)) << c.text;
    }
}

TEST(KeyFileRead, OnlyARegularFileOfSensibleSizeIsRead) {
    const std::string dir = test_dir("key_file_read");
    const std::string path = dir + "/keys.txt";
    write_text(path, "# clock 5\n@100:right,right\nenter\n");
    KeyFile file;
    ASSERT_EQ(read_key_file(path, file), "");
    EXPECT_TRUE(same_keys(
        file.keys,
        {{100000, keystroke_right}, {100000, keystroke_right}, {100000, keystroke_enter}}));
    EXPECT_EQ(file.clock_seconds, 5u);

    write_text(path, "up\nup\nnokey\n");
    // The same KeyFile is used again: the faulty text leaves it as it was. The message begins with
    // the path as it was given, then the line.
    EXPECT_TRUE(starts_with(read_key_file(path, file), path + " line 3: bad key 'nokey'"));

    // Opening a pipe that has no writer normally blocks a reader, so the pipe has to be refused
    // without waiting for one.
    const std::string fifo = make_pipe(dir);
    ASSERT_NE(fifo, "");
    const std::string big = dir + "/big.txt";
    for (const std::string& bad : {dir + "/missing.txt", dir, fifo, big}) {
        if (bad == big) {
            write_text(big, "");
            // One byte past the limit: truncate lengthens the empty file to 67108865 bytes, which
            // read as zeros, without the test writing them.
            ASSERT_EQ(::truncate(big.c_str(), (64 << 20) + 1), 0);
        }
        const std::string error = read_key_file(bad, file);
        EXPECT_TRUE(starts_with(error, "cannot read key file " + bad + ": ")) << error;
    }
    // Up to 64 MiB is read (and this one is refused for what it holds).
    ASSERT_EQ(::truncate(big.c_str(), 64 << 20), 0);
    // At exactly 67108864 bytes the size is accepted and the zeros are parsed, so the error
    // changes from "cannot read" to a bad key. The expected text has no closing quote because more
    // zeros follow the first in the same key.
    EXPECT_TRUE(starts_with(read_key_file(big, file), big + " line 1: bad key '\\x00"));
}

// The keys are written by a KeyRecorder and read back with read_key_file. Each has the character
// and scan code that its own item gives back, such as {',', 0} for "#44", since any other scan
// code would be lost on the way and the comparison would fail.
TEST(KeyRecording, ReplaysTheKeysTheRunWasGiven) {
    const std::string dir = test_dir("key_recording");
    const std::string path = dir + "/run.keys";
    // Named keys, characters that mean something in the syntax, times that repeat and jump.
    std::vector<TimedKey> keys = {
        {0, {'a', 30}},
        {0, {',', 0}},
        {0, {'#', 0}},
        {0, keystroke_enter},
        {1000, keystroke_up},
        {1000, {'@', 0}},
        {1000, {':', 0}},
        {2000, keystroke_space},
        {2000, {13, 0}},
        {2000, {200, 0}},
        {3600000, {'K', 37}},
        {3600000, {27, 1}},
        {999999000, keystroke_left},
    };
    // i / 3 puts three keys on each millisecond, and the last, 199 / 3 = 66, lands on 1000065 ms.
    // The times thus grow from six digits to seven within the run.
    for (int i = 0; i < 200; ++i)  // enough to fill several lines
        keys.push_back(
            {999999000 + uint64_t(i / 3) * 1000, i % 2 ? keystroke_down : keystroke_right});
    // Both rounds write to the same path, so the second also has to replace a finished recording.
    for (const bool stopped_by_host : {true, false}) {
        SCOPED_TRACE(stopped_by_host);
        KeyRecorder recorder;
        ASSERT_EQ(recorder.open(path, 4294967295u, false), "");
        EXPECT_TRUE(recorder.is_open());
        for (const TimedKey& key : keys)
            recorder.add(key);
        // The end time is in microseconds, and its last 999 are dropped: it becomes 1000000000 ms,
        // the largest max-ms that a key file may hold.
        ASSERT_EQ(recorder.finish(1000000000999, stopped_by_host), "");
        EXPECT_FALSE(recorder.is_open());
        // Nothing but the recording may remain in the folder once it is finished.
        EXPECT_EQ(files_in(dir), std::vector<std::string>{"run.keys"});

        KeyFile file;
        ASSERT_EQ(read_key_file(path, file), "");
        EXPECT_TRUE(same_keys(file.keys, keys));
        EXPECT_EQ(file.clock_seconds, 4294967295u);
        EXPECT_EQ(file.max_ms,
                  stopped_by_host ? std::optional<uint64_t>(1000000000) : std::nullopt);
        const std::string text = read_text(path);
        EXPECT_TRUE(starts_with(text, "# manafall keys: replay with manafall --keys-file"));
        // Steps from one line break to the next, so end - start is a line's length without its
        // break. Many keys share a line, and this holds the recorder to breaking them up by 100
        // bytes.
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
             start = end + 1)
            EXPECT_LE(end - start, 100u) << text.substr(start, end - start);
    }
}

TEST(KeyRecording, WritesTimesOnlyWhereTheyChange) {
    const std::string dir = test_dir("key_recording_text");
    const std::string path = dir + "/run.keys";
    KeyRecorder recorder;
    ASSERT_EQ(recorder.open(path, 3, false), "");
    // The F1 key ends the line of items and leaves a comment in its place. The next key must then
    // carry "@7:" itself, because the comment sets no time for a reader.
    for (const TimedKey& key : std::vector<TimedKey>{{0, {'a', 30}},
                                                     {0, {'b', 48}},
                                                     {5000, keystroke_enter},
                                                     {5000, {',', 51}},
                                                     {7000, {0, 59}},  // F1: no item types it
                                                     {7000, keystroke_up},
                                                     {9000, keystroke_up}})
        recorder.add(key);
    // 12345 microseconds are written as 12 ms, rounded down.
    ASSERT_EQ(recorder.finish(12345, true), "");
    EXPECT_EQ(read_text(path),
              "# manafall keys: replay with manafall --keys-file FILE\n"
              "# clock 3\n"
              "a,b,@5:enter,#44\n"
              "# not replayable: an extended key with scan code 59 at 7 ms\n"
              "@7:up,@9:up\n"
              "# max-ms 12\n");
}

TEST(KeyRecording, ACopyEndedDuringTheRunReplaysTheKeysSoFar) {
    // The page saves the keys at any moment and goes on recording.
    const std::vector<TimedKey> keys = {{0, {'a', 30}},          {1000, keystroke_up},
                                        {1000, keystroke_down},  {5000, {0, 59}},
                                        {6000, keystroke_enter}, {9000, keystroke_left}};
    // Runs up to and including keys.size(), so the copies range from one with no keys to one with
    // them all.
    for (std::size_t saved_after = 0; saved_after <= keys.size(); ++saved_after) {
        SCOPED_TRACE(saved_after);
        KeyFileWriter writer;
        std::string text = writer.header(7, false), copy;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            // Taken before key i is added, so the copy holds exactly saved_after keys. The end
            // goes to the copy alone; text stays open for the keys that follow.
            if (i == saved_after) copy = text + writer.end(5555000, true);
            text += writer.add(keys[i]);
        }
        // The loop above stops before i reaches keys.size(), so the copy after the last key is
        // made here.
        if (saved_after == keys.size()) copy = text + writer.end(5555000, true);
        // Ended with false, so no "# max-ms" line follows the keys in the text expected below,
        // whereas each copy ends with one.
        text += writer.end(10000000, false);

        KeyFile file;
        ASSERT_EQ(parse_key_file(copy, "copy", file), "");
        // F1 (scan 59) has no item and is left out, as a recording leaves it out.
        std::vector<TimedKey> so_far;
        for (std::size_t i = 0; i < saved_after; ++i)
            if (keys[i].key.scan != 59) so_far.push_back(keys[i]);
        EXPECT_TRUE(same_keys(file.keys, so_far));
        EXPECT_EQ(file.clock_seconds, 7u);
        EXPECT_EQ(file.max_ms, 5555u);
        // The copy left the writer as it was: the whole run's file is the one written straight.
        EXPECT_EQ(text,
                  "# manafall keys: replay with manafall --keys-file FILE\n"
                  "# clock 7\n"
                  "a,@1:up,down\n"
                  "# not replayable: an extended key with scan code 59 at 5 ms\n"
                  "@6:enter,@9:left\n");
    }
}

// A recording never grows past the most its readers take: the keys that would not fit are left
// out, and the file stops the replay where the first of them came, however the run ended.
TEST(KeyRecording, AFullFileStopsWhereTheFirstKeyLeftOutCame) {
    // A key every 10 ms, some at the same millisecond, one without an item.
    std::vector<TimedKey> keys;
    // i / 2 gives two keys the same time: keys 0 and 1 come at 0 ms, 2 and 3 at 10 ms, and the
    // last two at 1990 ms. Keys 5, 42, 79 and so on are the ones without an item, so the limit has
    // to count their comment lines too.
    for (uint64_t i = 0; i < 400; ++i)
        keys.push_back({(i / 2) * 10000, i % 37 == 5 ? Keystroke{0, 59} : keystroke_left});
    const struct {
        // The first three limits are too small for the 400 keys; the last, 1 MiB, holds them all.
        std::size_t most_bytes;
        bool full;
    } cases[] = {{300, true}, {1000, true}, {1501, true}, {1 << 20, false}};
    for (const auto& c : cases)
        for (const bool stopped_by_host : {false, true}) {
            SCOPED_TRACE(std::to_string(c.most_bytes) + (stopped_by_host ? " stopped" : ""));
            KeyFileWriter writer(c.most_bytes);
            std::string text = writer.header(3, false);
            std::size_t written = 0;
            for (const TimedKey& key : keys) {
                const std::string part = writer.add(key);
                // Asked after the add, so the key that did not fit is not counted. written then
                // stays put and is the index of the first key left out, provided that the writer
                // remains full once it is.
                if (!writer.full_at_us()) ++written;
                text += part;
            }
            // The run ends at 5000 ms, later than any key, so this time cannot be mistaken for the
            // one where a full file stops.
            text += writer.end(5000000, stopped_by_host);
            EXPECT_LE(text.size(), c.most_bytes);
            // Ends the test on a mismatch: if the writer were not full when it should be, written
            // would be 400 and keys[written] below would lie past the end.
            ASSERT_EQ(writer.full_at_us().has_value(), c.full);

            KeyFile file;
            ASSERT_EQ(parse_key_file(text, "full", file), "") << text;
            std::vector<TimedKey> kept;
            for (std::size_t i = 0; i < written; ++i)
                if (keys[i].key.scan != 59) kept.push_back(keys[i]);
            EXPECT_TRUE(same_keys(file.keys, kept));
            if (c.full) {
                // Holds for both ways of ending. If key 50 were the first left out, its time would
                // be 25 * 10000 microseconds and the replay would stop at 250 ms, not at the run's
                // own end.
                EXPECT_EQ(file.max_ms, keys[written].at_us / 1000);
                EXPECT_NE(text.find("# the keys stop here: a key file holds at most " +
                                    std::to_string(c.most_bytes) + " bytes\n"),
                          std::string::npos);
            } else {
                EXPECT_EQ(file.max_ms,
                          stopped_by_host ? std::optional<uint64_t>(5000) : std::nullopt);
            }
        }
}

TEST(KeyRecording, TheFileAppearsCompleteOrNotAtAll) {
    const std::string dir = test_dir("key_recording_files");
    // One path lies in a folder that does not exist, the other is itself a folder. Both must fail
    // at open, before any key is recorded.
    for (const std::string& bad : {dir + "/no/such/folder/run.keys", dir}) {
        KeyRecorder recorder;
        const std::string error = recorder.open(bad, 0, false);
        EXPECT_TRUE(starts_with(error, "cannot write recorded keys " + bad + ": ")) << error;
        EXPECT_FALSE(recorder.is_open());
    }
    const std::string path = dir + "/run.keys";
    write_text(path, "old");
    {
        KeyRecorder recorder;
        ASSERT_EQ(recorder.open(path, 0, false), "");
        recorder.add({0, keystroke_enter});
        // While the recording goes on, the keys are kept in a second file beside the old one,
        // which still has its name and content.
        EXPECT_EQ(files_in(dir).size(), 2u);
    }
    // The recorder went out of scope without finish, which must discard its unfinished file and
    // leave the earlier recording untouched.
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"run.keys"});
    EXPECT_EQ(read_text(path), "old");
}

// A vanilla run's recording says so on the line after its clock, and reads back as vanilla; a
// default run's recording has no such line.
TEST(KeyRecording, AVanillaRunsKeysReplayAsVanilla) {
    const std::string dir = test_dir("key_recording_vanilla");
    const std::string path = dir + "/run.keys";
    for (const bool vanilla : {false, true}) {
        SCOPED_TRACE(vanilla);
        KeyRecorder recorder;
        ASSERT_EQ(recorder.open(path, 12, vanilla), "");
        recorder.add({100000, keystroke_enter});
        ASSERT_EQ(recorder.finish(200000, true), "");
        // The whole text is compared, so the default run also proves that no vanilla line is
        // written. 100000 and 200000 microseconds appear as 100 and 200 ms.
        EXPECT_EQ(read_text(path), std::string("# manafall keys: replay with manafall --keys-file "
                                               "FILE\n# clock 12\n") +
                                       (vanilla ? "# vanilla\n" : "") +
                                       "@100:enter\n# max-ms 200\n");
        KeyFile file;
        ASSERT_EQ(read_key_file(path, file), "");
        EXPECT_EQ(file.vanilla, vanilla);
        EXPECT_EQ(file.clock_seconds, 12u);
        EXPECT_TRUE(same_keys(file.keys, {{100000, keystroke_enter}}));
    }
}
