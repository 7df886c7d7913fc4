// The program's layers go one way: the game talks to the virtual PC, the hosts show the
// virtual PC. No game folder reaches a host, the virtual PC reaches neither, and the files that
// all of them read and write reach nothing of the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

// The folders that each file of `folder` includes ("host" for "host/host.h").
std::vector<std::pair<std::string, std::string>> includes_of(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> found;
    const std::regex include(R"(^\s*#\s*include\s*"([^/"]+)/)");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             std::string(MANAFALL_SOURCE_DIR) + "/" + folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);)
            if (std::smatch m; std::regex_search(line, m, include))
                found.emplace_back(entry.path().filename().string(), m[1]);
    }
    return found;
}

}  // namespace

TEST(Layers, TheGameNeverSeesAHostAndTheVirtualPcNeverSeesTheGame) {
    const std::vector<std::string> game = {"app", "tiles", "font", "title", "explorer"};
    for (const std::string& folder : game) {
        const auto found = includes_of(folder);
        EXPECT_FALSE(found.empty()) << folder;  // the scan sees the folder's includes at all
        for (const auto& [file, included] : found)
            EXPECT_NE(included, "host") << folder << "/" << file;
    }
    // The virtual PC sees only itself and the files it reads; files/ sees nothing else.
    const std::pair<std::string, std::vector<std::string>> below[] = {
        {"display", {"display", "files"}},
        {"files", {"files"}},
    };
    for (const auto& [folder, allowed] : below) {
        const auto found = includes_of(folder);
        EXPECT_FALSE(found.empty()) << folder;
        for (const auto& [file, included] : found)
            EXPECT_NE(std::find(allowed.begin(), allowed.end(), included), allowed.end())
                << folder << "/" << file << " includes " << included << "/";
    }
}
