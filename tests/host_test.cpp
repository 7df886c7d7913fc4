// The host contract: the --keys list, the command line, snapshots, the run limit, the moments
// a person's keys are given at, the modes of the outputs and the signals that end a run.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/scripted/scripted.h"
#include "tests/support/files.h"
#include "tests/support/machine.h"

namespace {

// One --keys list and the keys it has to parse into, in the order they are to be given. A key is
// written as its time in microseconds, then the character and the scan code of the keystroke:
// Right at 100 ms is {100000, {0, 77}}, with character 0 because an arrow key has none.
struct KeyCase {
    const char* list;
    std::vector<TimedKey> keys;
};

}  // namespace

TEST(KeyList, ItemsArriveAtTheirTimesAsKeystrokes) {
    // A time holds for the items after it until the next one, and the result is sorted by time
    // with equal times left in list order. In "a,@50:b,c,@20:d" the c inherits 50 ms, and the d,
    // written last, moves ahead of b and c. Key names ignore case, but a single letter keeps its
    // own: K and k share scan code 37 and differ in character, 75 and 107. An item such as #200
    // gives a bare character code with scan code 0, and an @, : or # standing alone is that
    // character.
    const KeyCase cases[] = {
        {"@100:right,right,enter", {{100000, {0, 77}}, {100000, {0, 77}}, {100000, {13, 28}}}},
        {"up,down,left,esc,space",
         {{0, {0, 72}}, {0, {0, 80}}, {0, {0, 75}}, {0, {27, 1}}, {0, {32, 57}}}},
        {"ENTER", {{0, {13, 28}}}},
        {"K,k,7", {{0, {75, 37}}, {0, {107, 37}}, {0, {55, 8}}}},
        {"#200,#1", {{0, {200, 0}}, {0, {1, 0}}}},
        {"@,:,#", {{0, {'@', 0}}, {0, {':', 0}}, {0, {'#', 0}}}},
        {"a,@50:b,c,@20:d",
         {{0, {'a', 30}}, {20000, {'d', 32}}, {50000, {'b', 48}}, {50000, {'c', 46}}}},
        {"@010:a,@1000000000:b", {{10000, {'a', 30}}, {1000000000000, {'b', 48}}}},
        {"@5:@", {{5000, {'@', 0}}}},
    };
    for (const KeyCase& c : cases) {
        std::vector<TimedKey> keys;
        EXPECT_EQ(parse_key_list(c.list, keys), "") << c.list;
        EXPECT_TRUE(same_keys(keys, c.keys)) << c.list;
    }
}

TEST(KeyList, UnusableItemsAreRefused) {
    // Each entry sits just outside a rule. Codes run from 1 to 255, so #0 and #256 both fail;
    // times stop at 1000000000 ms, one below the value tried here; a time needs digits, a colon
    // and a key after it. The signs, the space and the 0x are forms the C library's number parsers
    // would accept, so replacing the digit check with a plain strtoul would let them in.
    for (const char* list :
         {"",       "a,,b", "a,",   "#0",    "#256",   "#x",    "@x:up", "@5:",           "@5",
          "enter2", "ab",   "\x01", "@+5:a", "@0x5:a", "@ 5:a", "@-1:a", "@1000000001:a", "a, b",
          "#+5",    "@:a",  "ente"}) {
        std::vector<TimedKey> keys;
        EXPECT_NE(parse_key_list(list, keys), "") << list;
        EXPECT_TRUE(keys.empty()) << list;  // nothing of a refused list is taken
    }
}

TEST(CommandLine, OptionsAndTheirErrors) {
    // The arguments are taken by value, so putting the program's name in front, where argv[0]
    // belongs, leaves the caller's list as it was.
    auto parse = [](std::vector<const char*> args, HostOptions& options, std::string& message) {
        args.insert(args.begin(), "manafall");
        return parse_host_options(static_cast<int>(args.size()), const_cast<char**>(args.data()),
                                  options, message);
    };
    HostOptions options;
    std::string message;
    // The two snapshots are given with the later one first, so that the checks below show them
    // being sorted by time. Times on the command line are in milliseconds and are kept in
    // microseconds in at_us, 9 becoming 9000, while max_ms stays in milliseconds.
    ASSERT_EQ(parse({"--headless", "--keys", "@5:x", "--max-ms", "70", "--snapshot-at", "9:b.png",
                     "--snapshot-at", "3:a.raw", "--clock", "77", "--scale", "2", "--trace", "-"},
                    options, message),
              ParseOutcome::run)
        << message;
    EXPECT_TRUE(options.headless);
    ASSERT_EQ(options.keys.size(), 1u);
    EXPECT_EQ(options.keys[0].at_us, 5000u);
    EXPECT_EQ(options.max_ms, 70u);
    ASSERT_EQ(options.snapshots_at.size(), 2u);
    EXPECT_EQ(options.snapshots_at[0].path, "a.raw");  // in order of time
    EXPECT_EQ(options.snapshots_at[1].at_us, 9000u);
    EXPECT_EQ(options.clock_seconds, 77u);
    EXPECT_EQ(options.scale, 2);
    EXPECT_EQ(options.trace_path, "-");

    for (std::vector<const char*> bad :
         std::vector<std::vector<const char*>>{{"--bogus"},
                                               {"--max-ms", "soon"},
                                               {"--max-ms", "-5"},
                                               {"--scale", "0"},
                                               {"--keys", "nokey"},
                                               {"--snapshot-at", "a.png"},
                                               {"--snapshot-at", "5:"},
                                               {"extra"}}) {
        HostOptions o;
        std::string m;
        EXPECT_EQ(parse(bad, o, m), ParseOutcome::error) << bad[0];
        EXPECT_FALSE(m.empty());
        // The message has to be a single line because a refused command line is reported as
        // exactly one line of output, which UnusableCommandLineIsStatusTwoWithOneLine counts.
        EXPECT_EQ(m.find('\n'), std::string::npos) << m;
    }
    // The version request is neither a run nor an error: it has an outcome of its own, and the
    // message carries the text to show. The number looked for has to change along with the
    // program's version.
    HostOptions o;
    EXPECT_EQ(parse({"--version"}, o, message), ParseOutcome::done);
    EXPECT_NE(message.find("0.5"), std::string::npos);
}

// A snapshot is taken before the clock moves, so it holds what was drawn before the wait that
// reaches its time. The wait from 1000 to 2000 us reaches 1500, so a.raw holds the 9 and not the 7
// or the 11. The wait from 2000 to 3000 ends exactly on 3000, which counts as reaching it, so
// b.raw holds the 11.
TEST(ScriptedHost, SnapshotShowsTheStateAtTheStartOfTheWaitThatReachesItsTime) {
    const std::string dir = test_dir("snapshot_timing");
    HostOptions options;
    options.snapshots_at = {{1500, dir + "/a.raw"}, {3000, dir + "/b.raw"}};
    ScriptedHost host(options);
    power_on(&host);
    screen[0] = 7;
    delay_ms(1);  // to 1000: nothing due yet
    screen[0] = 9;
    set_dac_entry(0, 1, 2, 3);
    delay_ms(1);  // to 2000: reaches 1500
    screen[0] = 11;
    delay_ms(1);  // to 3000: ends exactly at 3000
    screen[0] = 13;
    // If a wait ending exactly on the snapshot's time did not count, b.raw would be taken here
    // instead and hold the 13.
    delay_ms(1);
    const auto a = read_file(dir + "/a.raw"), b = read_file(dir + "/b.raw");
    // A raw snapshot is the 65536 bytes of video memory followed by the 256 DAC entries of three
    // levels each, 768 bytes, so entry 0 starts at offset 65536.
    ASSERT_EQ(a.size(), 65536u + 768u);
    EXPECT_EQ(a[0], 9);
    EXPECT_EQ(a[65536], 1);
    EXPECT_EQ(a[65537], 2);
    EXPECT_EQ(a[65538], 3);
    ASSERT_EQ(b.size(), 65536u + 768u);
    EXPECT_EQ(b[0], 11);
}

TEST(ScriptedHost, KeysBeyondAFullBufferAreLost) {
    HostOptions options;
    // Seventeen keys, a to q, fall due at once. The buffer holds 15, so p and q are dropped and do
    // not come back when room is made.
    for (int i = 0; i < 17; ++i)
        options.keys.push_back({0, {static_cast<uint8_t>('a' + i), 0}});
    // This one falls due after the buffer has been emptied, which shows that an overflow loses
    // just the keys that did not fit and not the later ones.
    options.keys.push_back({2000, {'z', 0}});
    ScriptedHost host(options);
    power_on(&host, mode_text);
    EXPECT_TRUE(key_pressed());
    EXPECT_EQ(pc.key_count, 15);
    std::string typed;
    while (pc.key_count > 0)
        typed += static_cast<char>(read_key());
    EXPECT_EQ(typed, "abcdefghijklmno");
    delay_ms(2);
    EXPECT_EQ(read_key(), 'z');
}

TEST(KeyQueue, KeysAddedGoAfterTheKeysOfTheirMomentAndKeepTheirOrderInLongSessions) {
    power_on(nullptr, mode_text);
    KeyQueue queue({{5000, {'a', 0}}, {5000, {'b', 0}}});
    queue.add({'c', 0}, 5000);
    queue.add({'d', 0}, 3000);
    queue.add({'e', 0}, 5000);
    std::string delivered, typed;
    // The callback is told of each key as it is delivered, and the same key also goes into the
    // machine's keyboard buffer. The test checks both ways, in delivered and in typed.
    const auto note = [&delivered](const TimedKey& key) {
        delivered += static_cast<char>(key.key.character);
    };
    // The limit is inclusive: up to 4999 gives just the d of 3000, and up to 5000 gives the rest.
    // There a and b come first, being in the queue from the start, then c and e in the order they
    // were added.
    queue.deliver_until(4999, note);
    EXPECT_EQ(delivered, "d");
    queue.deliver_until(5000, note);
    EXPECT_EQ(delivered, "dabce");
    while (pc.key_count > 0)
        typed += static_cast<char>(read_key());
    EXPECT_EQ(typed, "dabce");
    // A session of thousands of keys, each added a millisecond ahead: every one comes, in order.
    std::string expected;
    typed.clear();
    // Each key is read back as soon as it is delivered, so the 15 places of the buffer never fill
    // and a missing or swapped letter can be blamed on the queue itself.
    for (uint64_t i = 0; i < 10000; ++i) {
        const auto c = static_cast<char>('a' + i % 26);
        expected += c;
        queue.add({static_cast<uint8_t>(c), 0}, 6000 + i * 1000);
        queue.deliver_until(6000 + i * 1000, [](const TimedKey&) {});
        typed += static_cast<char>(read_key());
    }
    EXPECT_EQ(typed, expected);
    EXPECT_EQ(pc.key_count, 0);
}

TEST(KeyStamps, APersonsKeyIsGivenAtTheFirstWholeMillisecondAfterNowAndNotBeforeItWasSeen) {
    power_on(nullptr, mode_text);
    // The stamp is the later of two times: the next whole millisecond strictly after now, and the
    // moment seen rounded up to a whole millisecond. With now at 14285 and the key seen at 28571
    // these are 15000 and 29000, giving 29000; with now at 29000 and the key seen at 28571 they
    // are 30000 and 29000, giving 30000.
    const struct {
        uint64_t now_us, seen_us, stamp_us;
    } cases[] = {
        {0, 0, 1000},  // never at the present moment itself
        {0, 1, 1000},
        {0, 999, 1000},
        {0, 1000, 1000},  // seen on a whole millisecond: that millisecond
        {0, 1001, 2000},
        {500, 0, 1000},  // seen before the present: the next millisecond
        {999, 999, 1000},
        {1000, 1000, 2000},
        {1000, 500, 2000},
        {1000, 2000, 2000},
        {1000, 2001, 3000},
        {14285, 14285, 15000},  // frames at retraces, off the millisecond
        {14285, 28571, 29000},
        {28571, 14285, 29000},
        {28999, 28571, 29000},
        {29000, 28571, 30000},
        {5000000, 5000000, 5001000},
        {5000000, 5000001, 5001000},
        {5000000, 5001000, 5001000},
        {5000000, 5001001, 5002000},
        {5000999, 5001000, 5001000},
    };
    for (const auto& c : cases) {
        // stamp_after takes the present from the machine's clock, so the clock has to be set
        // before each call.
        pc.now_us = c.now_us;
        EXPECT_EQ(stamp_after(c.seen_us), c.stamp_us)
            << "now " << c.now_us << " us, seen at " << c.seen_us << " us";
    }
}

TEST(KeyStamps, AHeldKeysRepeatsAreStampedByTheSameRule) {
    // A key goes down in the frame at 999.7 ms and is held. The host then falls behind: its
    // next frame is at 1614.285 ms, when the repeats of 1500 and 1591 ms are already past, so
    // they are given at 1615 ms; the one of 1683 ms keeps its own moment.
    power_on(nullptr, mode_text);
    KeyQueue queue;
    HeldKeys held(queue);
    std::vector<TimedKey> given;
    // One turn of the host. The clock is set first because stamps are worked out against it.
    // Delivering up to UINT64_MAX takes out whatever is queued, even keys stamped in the future,
    // so the list records the stamps and not the moments of delivery. The five keys fit in the
    // keyboard buffer, which is why nothing reads them.
    const auto frame = [&](uint64_t at_us) {
        pc.now_us = at_us;
        held.queue_repeats(at_us);
        queue.deliver_until(UINT64_MAX, [&](const TimedKey& key) { given.push_back(key); });
    };
    pc.now_us = 999700;
    held.press(5, keystroke_right, 999700);
    frame(999700);
    frame(1614285);
    frame(1628571);
    // The repeat of 1683 ms has to be queued by this frame, ahead of its moment: at the next one,
    // 1757.142 ms, it would already be past and be stamped 1758 ms. In the same way the frame at
    // 1771.428 ms has to queue the repeat of 1775 ms.
    frame(1671428);
    frame(1757142);
    frame(1771428);
    const std::vector<TimedKey> want = {{1000000, keystroke_right},
                                        {1615000, keystroke_right},
                                        {1615000, keystroke_right},
                                        {1683000, keystroke_right},
                                        {1775000, keystroke_right}};
    // The comparison below yields just true or false, so the stamps are gathered for the failure
    // message.
    std::string stamps;
    for (const TimedKey& key : given)
        stamps += " " + std::to_string(key.at_us);
    EXPECT_TRUE(same_keys(given, want)) << "given at" << stamps;
}

TEST(HeadlessRun, RunLimitEndsWithStatusZeroAndTheStateAtTheEnd) {
    const std::string dir = test_dir("run_limit");
    const RunResult run = run_manafall(
        dir, "--headless --max-ms 50 --trace t.txt --snapshot end.raw --snapshot-at 9000:late.raw");
    EXPECT_EQ(run.status, 0) << run.output;
    const auto trace = read_file(dir + "/t.txt");
    const std::string text(trace.begin(), trace.end());
    EXPECT_NE(text.find("0 mode 19\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("50000 exit 0\n")) << text.substr(text.size() - 200);
    const auto end = read_file(dir + "/end.raw");
    EXPECT_EQ(end.size(), 65536u + 768u);
    EXPECT_EQ(read_file(dir + "/late.raw"), end);  // a run that ends first shows its last state
}

TEST(HeadlessRun, SameOptionsGiveTheSameRun) {
    const std::string dir = test_dir("repeat");
    // The fixed clock seconds become the seed, as the last check shows in the trace, and the key
    // at 2500 ms makes scripted input part of what has to repeat.
    const std::string args = "--headless --max-ms 3000 --keys @2500:right --clock 1234 ";
    ASSERT_EQ(run_manafall(dir, args + "--trace a.txt --snapshot a.png").status, 0);
    ASSERT_EQ(run_manafall(dir, args + "--trace b.txt --snapshot b.png").status, 0);
    EXPECT_EQ(read_file(dir + "/a.txt"), read_file(dir + "/b.txt"));
    EXPECT_EQ(read_file(dir + "/a.png"), read_file(dir + "/b.png"));
    const auto trace = read_file(dir + "/a.txt");
    EXPECT_NE(std::string(trace.begin(), trace.end()).find("0 seed 1234\n"), std::string::npos);
}

// The run ends at 1 ms, before the raw snapshot's 5 ms, so both files show the last state and can
// be compared byte for byte.
TEST(HeadlessRun, PngSnapshotIsTheIndexedPageWithTheDacAsItsPalette) {
    const std::string dir = test_dir("png");
    ASSERT_EQ(
        run_manafall(dir, "--headless --max-ms 1 --snapshot s.png --snapshot-at 5:s.raw").status,
        0);
    const auto raw = read_file(dir + "/s.raw");
    ASSERT_EQ(raw.size(), 65536u + 768u);
    png_image image;
    // libpng requires the structure to be zeroed and its version set before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir + "/s.png").c_str()));
    EXPECT_EQ(image.width, 320u);
    EXPECT_EQ(image.height, 200u);
    EXPECT_TRUE(image.format & PNG_FORMAT_FLAG_COLORMAP);
    EXPECT_EQ(image.colormap_entries, 256u);
    // Asking for a colour-mapped format makes libpng return the palette indices themselves, one
    // byte a pixel with rows of 320, and the palette apart from them as three bytes an entry.
    image.format = PNG_FORMAT_RGB_COLORMAP;
    std::vector<uint8_t> pixels(320 * 200), colours(256 * 3);
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 320, colours.data()));
    // The picture is the first 320 x 200 = 64000 bytes of the raw page; the other 1536 bytes of
    // video memory have no pixels in the PNG.
    for (int i = 0; i < 64000; ++i)
        ASSERT_EQ(pixels[i], raw[i]) << "pixel " << i;
    for (int i = 0; i < 768; ++i) {
        const uint8_t v = raw[65536 + i];
        // DAC levels have six bits. Repeating the top two bits at the bottom stretches them over
        // the whole eight-bit range: 63 becomes 252 | 3 = 255, 32 becomes 128 | 2 = 130, and 0
        // stays 0.
        ASSERT_EQ(colours[i], (v << 2) | (v >> 4)) << "level " << i;
    }
}

TEST(HeadlessRun, UnusableCommandLineIsStatusTwoWithOneLine) {
    const RunResult run = run_manafall(test_dir("bad_args"), "--headless --keys @x:up");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    // An output that cannot be created ends with the same status as a bad option, though the
    // command line itself parses.
    const RunResult trace = run_manafall(test_dir("bad_trace"), "--headless --trace no/such/dir/t");
    EXPECT_EQ(trace.status, 2);
    EXPECT_NE(trace.output.find("cannot write trace"), std::string::npos);
}

TEST(HeadlessRun, OutputsGetTheModeTheUmaskGivesLikeAnyNewFile) {
    LINUX_ONLY("file modes and the umask");
    // A newly created file normally gets 0666 less the bits of the umask: 027 gives 0640 and 077
    // gives 0600. An output first written under a temporary name made by mkstemp would have 0600
    // whatever the umask, and the 027 and 022 cases would catch it.
    const struct {
        const char* umask;
        unsigned mode;
    } cases[] = {{"027", 0640}, {"077", 0600}, {"022", 0644}};
    for (const auto& c : cases) {
        const std::string dir = test_dir(std::string("umask_") + c.umask);
        // The umask set in a shell that then becomes the game.
        const RunResult run =
            run_manafall(dir,
                         "--headless --max-ms 100 --keys @50:esc --trace t.txt --snapshot s.raw "
                         "--snapshot-at 60:s.png --record r.gif --record-keys k.keys",
                         std::string("sh -c 'umask ") + c.umask + "; exec \"$0\" \"$@\"'");
        ASSERT_EQ(run.status, 0) << c.umask << ": " << run.output;
        for (const char* name : {"t.txt", "s.raw", "s.png", "r.gif", "k.keys"}) {
            struct stat st {};
            ASSERT_EQ(::stat((dir + "/" + name).c_str(), &st), 0) << name;
            // The mask drops the file type from st_mode and keeps the permission bits along with
            // set-user-ID, set-group-ID and sticky, so a stray one of those fails too.
            EXPECT_EQ(st.st_mode & 07777, c.mode) << name << " with umask " << c.umask << ": mode "
                                                  << std::oct << (st.st_mode & 07777);
        }
        EXPECT_EQ(files_in(dir),
                  (std::vector<std::string>{"k.keys", "r.gif", "s.png", "s.raw", "t.txt"}))
            << "nothing left beside them";
    }
}

TEST(HeadlessRun, EachEndingSignalGivesItsOwnStatusWithEveryOutputComplete) {
    LINUX_ONLY("signals (tests/windows/host_test.cpp has the console's events)");
    // The status is 128 plus the signal's number, so INT, 2, gives 130 and TERM, 15, gives 143. A
    // shell without job control starts background commands with INT and QUIT ignored, so the
    // program has to catch these two even when it inherits them that way.
    const struct {
        const char* name;
        int status;
    } cases[] = {{"INT", 130},  {"TERM", 143}, {"HUP", 129},  {"QUIT", 131},
                 {"USR1", 138}, {"USR2", 140}, {"ALRM", 142}, {"VTALRM", 154},
                 {"PROF", 155}, {"XCPU", 152}, {"XFSZ", 153}, {"RTMIN", 162}};
    for (const auto& c : cases) {
        const std::string dir = test_dir(std::string("signal_") + c.name);
        // A run in the menu far longer than any test, recorded. The signal goes once the
        // snapshot of the first moment is there, so the run is under way however slow the
        // machine; a run still going a minute later is killed.
        const RunResult run =
            run_command("cd '" + dir +
                        "' && { XDG_CONFIG_HOME=. '" MANAFALL_BINARY
                        "' --headless --max-ms 100000000 --keys esc --trace t.txt --snapshot e.raw "
                        "--snapshot-at 0:under_way.raw --record r.gif --record-keys k.keys & "
                        "pid=$!; for i in $(seq 1200); do [ -s under_way.raw ] && break; "
                        "sleep 0.05; done; kill -s " +
                        std::string(c.name) +
                        " $pid; for i in $(seq 1200); do kill -0 $pid 2>/dev/null || break; "
                        "sleep 0.05; done; kill -KILL $pid 2>/dev/null; wait $pid; }");
        // The shell's wait reports 128 plus the number for a process the signal killed outright as
        // well, so this check alone does not show an orderly end. The trace's exit line and the
        // finished files below do. A run that had to be killed after the minute gives 137, which
        // matches no case.
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.output;
        const std::string trace = read_text(dir + "/t.txt");
        EXPECT_TRUE(trace.ends_with(" exit " + std::to_string(c.status) + "\n"))
            << c.name << ": "
            << trace.substr(trace.size() - std::min<std::size_t>(trace.size(), 100));
        EXPECT_EQ(read_file(dir + "/e.raw").size(), 65536u + 768u) << c.name;
        const auto gif = read_file(dir + "/r.gif");
        ASSERT_GT(gif.size(), 6u) << c.name;
        EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a") << c.name;
        EXPECT_EQ(gif.back(), 0x3B) << c.name << ": the GIF has its trailer";
        const std::string keys = read_text(dir + "/k.keys");
        EXPECT_NE(keys.find("# max-ms "), std::string::npos) << c.name << ": " << keys;
        EXPECT_EQ(files_in(dir),
                  (std::vector<std::string>{"e.raw", "k.keys", "r.gif", "t.txt", "under_way.raw"}))
            << c.name << ": nothing left beside them";
    }
}
