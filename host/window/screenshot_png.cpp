// F12's picture: the visible page scaled by whole factors to the size a player sees it at
// (5x6 for 4:3, 5x5 for square pixels), so that no colour is blended and the PNG stays indexed
// in the game's own palette.
#include <cerrno>
#include <cstring>

#include "files/files.h"
#include "host/frames/frames.h"
#include "host/outputs/outputs.h"
#include "host/window/window.h"

void screenshot_factors(Aspect aspect, int& kx, int& ky) {
    kx = 5;
    ky = aspect == Aspect::square ? 5 : 6;
}

ScreenshotError write_screenshot(const std::string& path, Aspect aspect) {
    DisplayPicture picture{};
    picture.take();
    int kx = 0, ky = 0;
    screenshot_factors(aspect, kx, ky);
    const auto failed = [&](int error) -> ScreenshotError {
        return {cannot_write("screenshot", path, error), std::strerror(error)};
    };
    OutputFile out;
    if (!out.open(path)) return failed(errno);
    if (!write_indexed_png(out.file(), picture.page, picture.colours, kx, ky))
        return {"cannot write screenshot " + path + ": the PNG encoder failed",
                "the PNG encoder failed"};
    if (!out.finish()) return failed(errno);
    return {};
}
