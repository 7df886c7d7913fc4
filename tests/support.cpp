#include "tests/support.h"

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

void TestHost::deliver(uint64_t t) {
    for (; next_ < keys.size() && keys[next_].at_us <= t; ++next_)
        pc_deliver_key(keys[next_].key);
}

void TestHost::on_wait(uint64_t until_us) {
    if (until_us >= limit_us) {
        pc.now_us = limit_us;
        throw GameEnded{0};
    }
    deliver(until_us);
}

void TestHost::on_poll() {
    deliver(pc.now_us);
}

void TestHost::on_end(int status) {
    throw GameEnded{status};
}

Rgb dac_of(int index) {
    int16_t r, g, b;
    get_dac_entry(static_cast<int16_t>(index), r, g, b);
    return {r, g, b};
}

void power_on(TestHost& host) {
    pc_reset(&host, 0);
    set_video_mode(mode_graphics);
}

std::vector<std::string> traced(const std::function<void()>& fn) {
    char* buffer = nullptr;
    std::size_t size = 0;
    pc.trace = open_memstream(&buffer, &size);
    try {
        fn();
    } catch (...) {
        std::fclose(pc.trace);
        pc.trace = nullptr;
        std::free(buffer);
        throw;
    }
    std::fclose(pc.trace);
    pc.trace = nullptr;
    std::vector<std::string> lines;
    std::istringstream in(std::string(buffer, size));
    std::free(buffer);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

int run_until_end(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const GameEnded& end) {
        return end.status;
    }
    return -1;
}

std::string test_dir(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(MANAFALL_TEST_TMP) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

RunResult run_command(const std::string& command) {
    RunResult result{-1, {}};
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        result.output.append(chunk, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

RunResult run_manafall(const std::string& dir, const std::string& arguments,
                       const std::string& environment) {
    // The config file of whoever runs the tests takes no part.
    static const std::string no_config = test_dir("no_user_config");
    return run_command("cd '" + dir + "' && XDG_CONFIG_HOME='" + no_config + "' " + environment +
                       " '" MANAFALL_BINARY "' " + arguments);
}
