// The tests' own part on Windows: programs started without a shell, and what a test of the
// Windows host needs to hand them.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/files.h"

// Called once the program runs, with its process and id, while its output is still being
// caught (to send it an event, to wait for a file it writes).
using Started = std::function<void(HANDLE process, DWORD id)>;
// Runs program with these words after its name, in dir, with %APPDATA% and %LOCALAPPDATA% in
// a folder that never exists (no user's config or window state) and these changes of the
// environment ("NAME=value", "NAME=" to unset it). Stopped after two minutes (status 255).
RunResult run_program(const std::string& dir, const std::string& program,
                      const std::vector<std::string>& words,
                      const std::vector<std::string>& environment, const Started& started = {});
