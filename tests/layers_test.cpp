// The program's layers go one way: the game talks to the virtual PC (pc/), the hosts show the
// virtual PC, and files/ stands under them all. No game folder reaches a host, the virtual PC
// reaches neither, no host reaches the game's own state, each host folder stands only on the
// ones below it, and the page sees nothing of SDL, libpng or giflib.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

struct Include {
    std::string file;  // as folder/name
    std::string path;  // "host/keys/keys.h", or a system header such as "SDL.h"
};

// Each system's part of a folder, which belongs to the folder's layer.
const char* const systems[] = {"posix", "windows"};

// What the files directly in `folder` and in its systems' parts include (not its other
// subfolders: each is a layer of its own).
std::vector<Include> includes_of(const std::string& folder) {
    std::vector<Include> found;
    const std::regex include(R"(^\s*#\s*include\s*["<]([^">]+)[">])");
    std::vector<std::string> parts = {folder};
    for (const char* system : systems)
        parts.push_back(folder + "/" + system);
    for (const std::string& part : parts) {
        const std::string path = std::string(MANAFALL_SOURCE_DIR) + "/" + part;
        if (part != folder && !std::filesystem::is_directory(path)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);)
                if (std::smatch m; std::regex_search(line, m, include))
                    found.push_back({part + "/" + entry.path().filename().string(), m[1]});
        }
    }
    return found;
}

// The project's folder of an include ("host/keys" for "host/keys/keys.h"); empty for a
// system header. A system's part stands for its folder ("files" for "files/posix/system.h").
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    std::string folder = path.substr(0, slash);
    for (const char* system : systems)
        if (folder.ends_with(std::string("/") + system))
            folder.resize(folder.size() - std::strlen(system) - 1);
    return std::filesystem::exists(std::string(MANAFALL_SOURCE_DIR) + "/" + folder) ? folder : "";
}

// A system's part of a folder ("files/posix/system.h") is that folder's own: no other includes
// it.
bool reaches_into_a_system(const std::string& file, const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    const std::string folder = path.substr(0, slash);
    for (const char* system : systems)
        if (folder.ends_with(std::string("/") + system)) return folder_of(file) != folder_of(path);
    return false;
}

const std::vector<std::string> game = {"app", "display", "tiles", "font", "title", "explorer"};

}  // namespace

TEST(Layers, EachFolderIncludesOnlyTheLayersBelowIt) {
    const std::vector<std::string> files = {"files"};
    const std::vector<std::string> pc = {"pc", "files"};
    const auto with = [](std::vector<std::string> below, std::vector<std::string> more) {
        below.insert(below.end(), more.begin(), more.end());
        return below;
    };
    const std::vector<std::string> text = {"host/text"};
    const std::vector<std::string> keys = with(pc, {"host/text", "host/keys"});
    const std::vector<std::string> frames = with(pc, {"host/frames"});
    const std::vector<std::string> config = with(keys, {"host/config"});
    const std::vector<std::string> outputs = with(keys, {"host/frames", "host/outputs"});
    const std::vector<std::string> headless =
        with(config, {"host/frames", "host/outputs", "host/scripted"});
    const std::vector<std::string> window = with(headless, {"host/window"});
    const std::vector<std::string> web = with(pc, {"app", "host/keys", "host/frames", "host/web"});
    const struct {
        std::string folder;
        std::vector<std::string> may_include;
    } rules[] = {
        {"files", files},
        {"pc", pc},
        {"host/text", text},  // on nothing at all, not even the virtual PC
        {"host/keys", keys},
        {"host/frames", frames},
        {"host/config", config},
        {"host/outputs", outputs},
        {"host/scripted", headless},
        {"host/window", window},
        {"host/web", web},
    };
    for (const auto& rule : rules) {
        const auto found = includes_of(rule.folder);
        EXPECT_FALSE(found.empty()) << rule.folder;  // the scan sees the folder's includes at all
        for (const auto& [file, path] : found) {
            const std::string folder = folder_of(path);
            if (folder.empty()) continue;
            EXPECT_NE(std::find(rule.may_include.begin(), rule.may_include.end(), folder),
                      rule.may_include.end())
                << file << " includes " << path;
            EXPECT_FALSE(reaches_into_a_system(file, path)) << file << " includes " << path;
        }
    }
    for (const std::string& folder : game)
        for (const auto& [file, path] : includes_of(folder)) {
            const std::string included = folder_of(path);
            EXPECT_TRUE(included.empty() || included == "pc" ||
                        std::find(game.begin(), game.end(), included) != game.end())
                << file << " includes " << path;
        }
}

// The page is built by another compiler from the game, the virtual PC, host/text, host/keys
// and host/frames: none of their files may need a desktop library's header.
TEST(Layers, ThePageSeesNoDesktopLibrary) {
    const std::regex desktop(R"(^(SDL|X11/|png\.h|gif_lib\.h|CLI/))");
    std::vector<std::string> folders = {"files",     "pc",          "host/text",
                                        "host/keys", "host/frames", "host/web"};
    folders.insert(folders.end(), game.begin(), game.end());
    for (const std::string& folder : folders)
        for (const auto& [file, path] : includes_of(folder))
            EXPECT_FALSE(std::regex_search(path, desktop)) << file << " includes " << path;
}
