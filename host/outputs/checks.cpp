// The outputs checked before the run, so that none fails only after it: each can be written
// where its path leads, and none would overwrite another output or an input of the run. Files
// are compared as the system knows them, not by their names.
#include <cerrno>
#include <cstring>
#include <optional>

#include "files/files.h"
#include "host/outputs/outputs.h"

namespace {

std::optional<FileIdentity> identity_of(const std::string& path) {
    OutputPlace place;
    if (!find_output_place(path, place)) return std::nullopt;
    return place.identity;
}

std::string same_file(const RunFile& a, const RunFile& b) {
    if (a.path == "-" && b.path == "-")
        return a.said + " and " + b.said + " both write to standard output";
    return a.said + " and " + b.said + " are the same file";
}

}  // namespace

std::string cannot_write(const char* what, const std::string& path, int error) {
    return std::string("cannot write ") + what + " " + (path == "-" ? "to standard output" : path) +
           ": " + std::strerror(error);
}

std::string check_outputs(const std::vector<RunFile>& outputs, const std::vector<RunFile>& inputs) {
    std::vector<FileIdentity> written;
    for (const RunFile& output : outputs) {
        OutputPlace place;
        if (!find_output_place(output.path, place) || !output_can_be_written(output.path, place))
            return cannot_write(output.what, output.path, errno);
        for (std::size_t i = 0; i < written.size(); ++i)
            if (written[i] == place.identity) return same_file(outputs[i], output);
        written.push_back(place.identity);
    }
    // An input that is not there (a data file missing) is one still: an output would become it.
    for (const RunFile& input : inputs)
        if (const std::optional<FileIdentity> identity = identity_of(input.path))
            for (std::size_t i = 0; i < written.size(); ++i)
                if (written[i] == *identity) return same_file(outputs[i], input);
    return {};
}
