// F12's screenshots: the visible page as the first free manafall-NNNN.png of a folder, never
// over another file, and nothing left behind when one cannot be written.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/files.h"
#include "host/window/window.h"

std::string make_folder(const std::string& folder, std::string* reason) {
    const std::string error = make_folders(folder);
    if (error.empty()) return {};
    if (reason) *reason = error;
    return "cannot make " + folder + ": " + error;
}

ScreenshotError take_screenshot(const std::string& folder, Aspect aspect, std::string& name) {
    ScreenshotError error;
    error.message = make_folder(folder, &error.reason);
    if (!error.message.empty()) return error;
    for (int n = 1; n <= 9999; ++n) {
        char file[32];
        std::snprintf(file, sizeof file, "manafall-%04d.png", n);
        const std::string path = folder == "." ? std::string(file) : folder + "/" + file;
        // Made empty at once, so that no other screenshot takes the name meanwhile.
        if (!make_new_file(path)) {
            if (errno == EEXIST) continue;
            const std::string reason = std::strerror(errno);
            return {"cannot make " + path + ": " + reason, reason};
        }
        if (error = write_screenshot(path, aspect); !error.message.empty()) {
            remove_file(path);  // the empty file that held the name
            return error;
        }
        name = file;
        return {};
    }
    return {"no free manafall-NNNN.png name in " + (folder == "." ? "this folder" : folder),
            "no free manafall-NNNN.png name"};
}
