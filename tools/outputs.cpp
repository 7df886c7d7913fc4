// The tool's outputs, written as the game writes its own: each through an OutputFile, to a
// temporary file beside the file its path leads to (links followed, that file's mode kept), and
// renamed onto it. The file each one replaces keeps a second name until all of them are in
// place, so that a failure part way puts the earlier ones back: all the outputs or none.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <random>

#include "files/files.h"
#include "tools/data.h"

namespace data {

namespace fs = std::filesystem;

namespace {

Fault cannot_write(const fs::path& path, int error) {
    return Fault(path.string() + ": cannot write (" + std::strerror(error) + "); nothing written");
}

// Ctrl-C and the like wait while the outputs are written and placed, so that they end the tool
// with every file new or every file as it was, never some of each. A file larger than the
// system's limit is a write that fails, said as such, rather than the end of the tool.
class EndingHeld {
  public:
    EndingHeld() {
        sigset_t ending;
        sigemptyset(&ending);
        for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            sigaddset(&ending, s);
        pthread_sigmask(SIG_BLOCK, &ending, &was_);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &size_limit_);
    }
    ~EndingHeld() {
        sigaction(SIGXFSZ, &size_limit_, nullptr);
        pthread_sigmask(SIG_SETMASK, &was_, nullptr);
    }
    EndingHeld(const EndingHeld&) = delete;
    EndingHeld& operator=(const EndingHeld&) = delete;

  private:
    sigset_t was_;
    struct sigaction size_limit_ {};
};

// One output on its way to its place.
struct Placing {
    fs::path path;
    OutputPlace place;  // where path led before anything was written
    OutputFile file;
    std::string kept;  // the second name of the file it replaces, in that file's folder

    Placing() = default;
    Placing(const Placing&) = delete;
    Placing& operator=(const Placing&) = delete;
    ~Placing() {  // once the outputs are placed or put back, the second name goes
        if (!kept.empty()) ::unlinkat(place.folder.get(), kept.c_str(), 0);
    }
};

// A second name for the file the output replaces, in its folder; none where there is no file,
// or where the system gives none (a file system without hard links): that one output cannot be
// put back, as a plain rename could not.
std::string keep(const OutputPlace& place) {
    if (place.kind != OutputPlace::Kind::file) return {};
    static std::minstd_rand numbers(static_cast<std::minstd_rand::result_type>(::getpid()));
    for (int tries = 0; tries < 100; ++tries) {
        char name[32];
        std::snprintf(name, sizeof name, ".manafall-kept-%06u",
                      static_cast<unsigned>(numbers() % 1000000));
        const int folder = place.folder.get();
        if (::linkat(folder, place.name.c_str(), folder, name, 0) == 0) return name;
        if (errno != EEXIST) break;
    }
    return {};
}

// Puts back what the output's place held before it was finished: the file it replaced, or
// nothing.
void put_back(Placing& p) {
    const int folder = p.place.folder.get();
    if (!p.kept.empty()) {
        if (::renameat(folder, p.kept.c_str(), folder, p.place.name.c_str()) == 0) p.kept.clear();
    } else if (p.place.kind == OutputPlace::Kind::new_file) {
        ::unlinkat(folder, p.place.name.c_str(), 0);
    }
}

// The file at path as the system knows it, for the comparison with the places written to.
bool identity_of(const fs::path& path, FileIdentity& identity) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    identity = {st.st_dev, st.st_ino, {}};
    return true;
}

}  // namespace

void write_outputs(const fs::path& out, const std::vector<Output>& files,
                   const std::vector<fs::path>& inputs) {
    std::error_code error;
    fs::create_directories(out, error);
    if (error) throw Fault(out.string() + ": cannot make the folder (" + error.message() + ")");
    // Something other than a file in the way stops everything before a byte is written.
    for (const Output& file : files) {
        const fs::path path = out / file.name;
        if (const char* kind = not_a_file(path.string()))
            throw Fault(path.string() + ": " + kind + " is in the way; nothing written");
    }
    // Through links, two outputs could be one file, or an output the file it is made from.
    std::vector<std::pair<FileIdentity, fs::path>> taken;
    for (const fs::path& input : inputs) {
        FileIdentity identity;
        if (identity_of(input, identity)) taken.emplace_back(identity, input);
    }

    const EndingHeld held;
    std::deque<Placing> placings;  // each removes its unfinished file when it goes
    for (const Output& file : files) {
        Placing& p = placings.emplace_back();
        p.path = out / file.name;
        if (!find_output_place(p.path.string(), p.place)) throw cannot_write(p.path, errno);
        if (p.place.kind == OutputPlace::Kind::as_it_is)  // it took the name after the check
            throw Fault(p.path.string() +
                        ": something other than a file is in the way; nothing "
                        "written");
        for (const auto& [identity, path] : taken)
            if (identity == p.place.identity)
                throw Fault(p.path.string() + ": the same file as " + path.string() +
                            "; nothing written");
        taken.emplace_back(p.place.identity, p.path);
        if (!p.file.open(p.path.string())) throw cannot_write(p.path, errno);
        std::fwrite(file.bytes.data(), 1, file.bytes.size(), p.file.file());
    }
    for (Placing& p : placings)
        p.kept = keep(p.place);
    for (std::size_t i = 0; i < placings.size(); ++i) {
        if (placings[i].file.finish()) continue;
        const int why = errno;
        for (std::size_t j = i; j-- > 0;)
            put_back(placings[j]);
        throw cannot_write(placings[i].path, why);
    }
}

}  // namespace data
