// The game as installed, or copied anywhere with its data, finds the data files wherever it
// is started from and shows the title with its menu.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tiles/tiles.h"

namespace fs = std::filesystem;

namespace {

const std::string build_dir = MANAFALL_DATA_DIR;
const char* const data_files[] = {"menu.dat", "tile.dat", "maps.dat"};

// Runs the binary at path in folder dir, headless for ten virtual seconds, and returns what
// it printed; the raw snapshot at 9500 ms (the title with its menu) goes to snapshot.
RunResult run_title(const std::string& binary, const std::string& dir, const std::string& snapshot,
                    const std::string& arguments = "") {
    return run_command("cd '" + dir + "' && '" + binary +
                       "' --headless --max-ms 10000 --snapshot-at 9500:'" + snapshot + "' " +
                       arguments);
}

// Whether the title's three menu entries (the first one selected, as the intro leaves it) are
// on the page of a raw snapshot, every pixel as the sprites of this menu.dat draw them.
bool menu_shown(const std::vector<uint8_t>& snapshot, const std::vector<uint8_t>& menu_dat) {
    const struct { int x, record; } entries[] = {{115, 88}, {150, 89}, {180, 91}};
    constexpr int top = 130;  // the menu row, 40 below the sprite origin
    if (snapshot.size() < 65536 || menu_dat.size() < tile_count * tile_bytes) return false;
    int drawn = 0;
    for (const auto& e : entries)
        for (int y = 0; y < tile_size; ++y)
            for (int x = 0; x < tile_size; ++x) {
                const uint8_t colour = menu_dat[e.record * tile_bytes + y * tile_size + x];
                if (colour == 0) continue;  // transparent
                if (snapshot[(top + y) * 320 + e.x + x] != colour) return false;
                ++drawn;
            }
    return drawn > 0;
}

void copy_data_files(const std::string& to) {
    fs::create_directories(to);
    for (const char* name : data_files)
        fs::copy_file(build_dir + "/" + name, to + "/" + name);
}

std::string text_of(const std::string& path) {
    const std::vector<uint8_t> bytes = read_file(path);
    return {bytes.begin(), bytes.end()};
}

// The RGBA pixels of a PNG, and its width (0 when it cannot be read).
struct Picture {
    unsigned width = 0, height = 0;
    std::vector<png_byte> rgba;
};
Picture read_png(const std::string& path) {
    Picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
    image.format = PNG_FORMAT_RGBA;
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) return picture;
    picture.width = image.width;
    picture.height = image.height;
    return picture;
}

// Data files of the right sizes that draw nothing: a menu from them shows no entries.
void blank_data_files(const std::string& to) {
    fs::create_directories(to);
    for (const char* name : data_files)
        write_file(to + "/" + name, std::vector<uint8_t>(fs::file_size(build_dir + "/" + name)));
}

}  // namespace

TEST(Install, PutsEverythingInPlaceAndTheGameStartsFromAnyFolder) {
    const std::string root = test_dir("install");
    const RunResult install = run_command("DESTDIR='" + root + "' cmake --install '" + build_dir +
                                          "' --prefix /usr/local");
    ASSERT_EQ(install.status, 0) << install.output;

    const std::string prefix = root + "/usr/local";
    for (const char* binary : {"bin/manafall", "bin/manafall-data"}) {
        const fs::path path = prefix + "/" + binary;
        ASSERT_TRUE(fs::is_regular_file(path)) << binary;
        EXPECT_NE(fs::status(path).permissions() & fs::perms::owner_exec, fs::perms::none);
    }
    for (const char* name : data_files)
        EXPECT_EQ(read_file(prefix + "/share/manafall/" + name), read_file(build_dir + "/" + name))
            << name;
    EXPECT_EQ(read_file(prefix + "/share/icons/hicolor/64x64/apps/manafall.png"),
              read_file(MANAFALL_ASSETS "/icon.png"));
    EXPECT_TRUE(fs::is_regular_file(prefix + "/share/man/man6/manafall.6"));
    const std::vector<uint8_t> desktop = read_file(prefix + "/share/applications/manafall.desktop");
    const std::string entry(desktop.begin(), desktop.end());
    for (const char* line :
         {"[Desktop Entry]\n", "\nType=Application\n", "\nName=Manafall\n", "\nExec=manafall\n",
          "\nIcon=manafall\n", "\nTerminal=false\n", "\nCategories=Game;ArcadeGame;\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line;

    EXPECT_NE(entry.find("\nKeywords="), std::string::npos);

    // Each size is the 64 px art scaled by a whole factor, every pixel a copy of one of its
    // pixels: 16 and 32 keep every 4th and 2nd, 48 is the 16 px one three times over.
    const Picture art = read_png(MANAFALL_ASSETS "/icon.png");
    ASSERT_EQ(art.width, 64u);
    for (const unsigned size_px : {16u, 32u, 48u, 64u, 128u, 256u}) {
        const std::string size = std::to_string(size_px);
        const Picture picture =
            read_png(prefix + "/share/icons/hicolor/" + size + "x" + size + "/apps/manafall.png");
        ASSERT_EQ(picture.width, size_px) << size;
        ASSERT_EQ(picture.height, size_px) << size;
        for (unsigned y = 0; y < size_px; ++y)
            for (unsigned x = 0; x < size_px; ++x) {
                // 48 px: every 3 pixels one of the 16 px one, which is every 4th of the art.
                const unsigned fx = size_px == 48 ? x / 3 * 4 : x * 64 / size_px;
                const unsigned fy = size_px == 48 ? y / 3 * 4 : y * 64 / size_px;
                for (unsigned c = 0; c < 4; ++c)
                    ASSERT_EQ(picture.rgba[(y * size_px + x) * 4 + c],
                              art.rgba[(fy * 64 + fx) * 4 + c])
                        << size << " px at " << x << "," << y;
            }
    }

    // One version everywhere: the program's, in its man pages and its metainfo.
    const RunResult version = run_command("'" + prefix + "/bin/manafall' --version");
    ASSERT_EQ(version.output.rfind("manafall ", 0), 0u) << version.output;
    const std::string number = version.output.substr(9, version.output.find('\n') - 9);
    const std::string metainfo =
        prefix + "/share/metainfo/io.github.manafall.manafall.metainfo.xml";
    const struct {
        std::string file, text;
    } papers[] = {
        {"share/man/man6/manafall.6", "\"Manafall " + number + "\""},
        // The man page names the data folder of the installation it is in.
        {"share/man/man6/manafall.6", ".B /usr/local/share/manafall/"},
        {"share/man/man1/manafall-data.1", "\"Manafall " + number + "\""},
        {"share/metainfo/io.github.manafall.manafall.metainfo.xml",
         "<release version=\"" + number + "\""},
        {"share/doc/manafall/LICENSE", "MIT License"},
        {"share/doc/manafall/CHANGELOG.md", "## [" + number + "]"},
    };
    for (const auto& paper : papers)
        EXPECT_NE(text_of(prefix + "/" + paper.file).find(paper.text), std::string::npos)
            << paper.file << " lacks " << paper.text;
    // The checkers of the desktop entry and the metainfo find nothing to say.
    for (const std::string& check :
         {"desktop-file-validate '" + prefix + "/share/applications/manafall.desktop'",
          "appstreamcli validate --no-net --pedantic '" + metainfo + "'"}) {
        const RunResult checked = run_command(check);
        EXPECT_EQ(checked.status, 0) << check << "\n" << checked.output;
        EXPECT_EQ(checked.output.find(": "), std::string::npos) << check << "\n" << checked.output;
    }
    // The sample config names every option of --help that a config file takes, commented with
    // its value.
    const std::string sample = text_of(prefix + "/share/doc/manafall/manafall.conf.sample");
    const std::string help = run_command("'" + prefix + "/bin/manafall' --help").output;
    int options = 0;
    for (std::size_t at = help.find("\n  --"); at != std::string::npos;
         at = help.find("\n  --", at + 1)) {
        const std::string name = help.substr(at + 5, help.find_first_of(" \n", at + 5) - at - 5);
        if (name == "help" || name == "version" || name == "config" || name == "print-config")
            continue;
        ++options;
        EXPECT_NE(sample.find("\n# " + name + " = "), std::string::npos) << name;
    }
    EXPECT_GE(options, 14);

    const std::string snapshot = root + "/title.raw";
    const RunResult run = run_title(prefix + "/bin/manafall", "/", snapshot);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "manafall: game data from " + prefix + "/share/manafall\n");
    EXPECT_TRUE(menu_shown(read_file(snapshot), read_file(build_dir + "/menu.dat")));

    // make uninstall takes away every file that the install put, and nothing else.
    const std::string kept = prefix + "/share/manafall/notes.txt";
    write_file(kept, std::vector<uint8_t>{'x'});
    const RunResult uninstall =
        run_command("make -s -C '" MANAFALL_SOURCE_DIR "' uninstall INSTALL_BUILD='" + build_dir +
                    "' DESTDIR='" + root + "'");
    ASSERT_EQ(uninstall.status, 0) << uninstall.output;
    std::vector<std::string> left;
    for (const auto& file : fs::recursive_directory_iterator(prefix))
        if (!file.is_directory()) left.push_back(file.path().string());
    EXPECT_EQ(left, std::vector<std::string>{kept});
}

TEST(Install, CopiedGameFindsItsDataInTheFirstPlaceThatHoldsMenuDat) {
    const std::vector<uint8_t> menu_dat = read_file(build_dir + "/menu.dat");
    // In each layout the data that should be used is real and any other is blank, so the
    // menu shows only when the right folder was chosen.
    const struct {
        const char* name;
        const char* binary;                           // inside the layout's folder
        std::vector<const char*> real, blank, empty;  // folders with data, blank data, none
        const char* run_in;
        const char* arguments;
        const char* note;  // the first line printed, ROOT for the layout's folder
        bool shown;
    } cases[] = {
        {"installed",
         "usr/bin/manafall",
         {"usr/share/manafall"},
         {},
         {"home"},
         "home",
         "",
         "manafall: game data from ROOT/usr/share/manafall",
         true},
        {"beside the binary",
         "game/manafall",
         {"game"},
         {"share/manafall"},
         {"home"},
         "home",
         "",
         "manafall: game data from ROOT/game",
         true},
        {"current folder first",
         "usr/bin/manafall",
         {"home"},
         {"usr/bin", "usr/share/manafall"},
         {},
         "home",
         "",
         "",
         true},
        {"--data first",
         "usr/bin/manafall",
         {"data"},
         {"home", "usr/share/manafall"},
         {},
         "home",
         "--data ../data",
         "manafall: game data from ../data",
         true},
        {"nowhere",
         "usr/bin/manafall",
         {},
         {},
         {"home"},
         "home",
         "",
         "manafall: no menu.dat in the current folder: the title shows no logo and no menu, and "
         "the map explorer no player",
         false},
    };
    for (const auto& c : cases) {
        const std::string root = test_dir("install_copied");
        const std::string binary = root + "/" + c.binary;
        fs::create_directories(fs::path(binary).parent_path());
        fs::copy_file(MANAFALL_BINARY, binary);
        for (const char* folder : c.real)
            copy_data_files(root + "/" + folder);
        for (const char* folder : c.blank)
            blank_data_files(root + "/" + folder);
        for (const char* folder : c.empty)
            fs::create_directories(root + "/" + folder);

        const std::string snapshot = root + "/title.raw";
        const RunResult run = run_title(binary, root + "/" + c.run_in, snapshot, c.arguments);
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.output;
        std::string note = c.note;
        if (const auto at = note.find("ROOT"); at != std::string::npos) note.replace(at, 4, root);
        EXPECT_EQ(run.output.substr(0, run.output.find('\n')), note) << c.name;
        EXPECT_EQ(menu_shown(read_file(snapshot), menu_dat), c.shown) << c.name;
    }
}

// make uninstall removes what the manifest lists under the DESTDIR it is given, and says so; with
// a DESTDIR that holds none of it, it says that nothing was there and fails, rather than
// removing nothing in silence.
TEST(Install, UninstallSaysWhatItRemovedOrThatNothingWasThere) {
    const std::string root = test_dir("uninstall");
    const std::string manifest = root + "/install_manifest.txt";
    write_text(manifest, "/usr/local/bin/manafall\n/usr/local/share/manafall/menu.dat");
    for (const char* file : {"/usr/local/bin/manafall", "/usr/local/share/manafall/menu.dat"}) {
        fs::create_directories(fs::path(root + "/stage" + file).parent_path());
        write_text(root + "/stage" + file, "x");
    }
    const std::string script = std::string(MANAFALL_SOURCE_DIR) + "/scripts/uninstall.sh '";
    const struct {
        const char* destdir;
        int status;
        std::string said;
    } cases[] = {
        {"elsewhere", 1,
         "manafall: none of the 2 files that make install put is there under DESTDIR " + root +
             "/elsewhere (was it installed with another DESTDIR?): nothing removed\n"},
        {"stage", 0,
         "manafall: removed 2 of the 2 files that make install put under DESTDIR " + root +
             "/stage\n"},
        {"stage", 1,
         "manafall: none of the 2 files that make install put is there under DESTDIR " + root +
             "/stage (was it installed with another DESTDIR?): nothing removed\n"},
    };
    for (const auto& c : cases) {
        const RunResult run =
            run_command("DESTDIR='" + root + "/" + c.destdir + "' " + script + manifest + "'");
        EXPECT_EQ(run.status, c.status) << c.destdir;
        EXPECT_EQ(run.output, c.said) << c.destdir;
    }
    EXPECT_FALSE(fs::exists(root + "/stage/usr/local/bin/manafall"));
    EXPECT_TRUE(fs::is_directory(root + "/stage/usr/local/bin"));  // the folders stay
}
