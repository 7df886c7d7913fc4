/*
 * Puts together shell text that runs only when f12_in_own_display hands it to run_command. The
 * pieces talk through shell variables: with_own_display sets $xvfb and DISPLAY, while the script
 * around them must set $game before the step from wait_for and $title before until_title. All the
 * polls count in the same $i, so they have to follow one another.
 */
#include "tests/support/own_display.h"

std::string with_own_display(const std::string& dir) {
    return "cd '" + dir +
           "' || exit 9; "
           "Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>display 2>xvfb.log & "
           "xvfb=$!; trap 'kill $xvfb 2>/dev/null' EXIT; "
           "i=0; until [ -s display ]; do "
           "if [ $i -ge 600 ] || ! kill -0 $xvfb 2>/dev/null; then "
           "echo 'Xvfb gave no display number:'; cat xvfb.log; exit 9; fi; "
           "sleep 0.1; i=$((i + 1)); done; "
           "export DISPLAY=:$(cat display); ";
}

const std::string windowed_game =
    "LSAN_OPTIONS=suppressions='" MANAFALL_SOURCE_DIR
    "/tests/lsan.supp' XDG_CONFIG_HOME=. "
    "XDG_STATE_HOME=\"$PWD/state\" timeout -k 5 120 '" MANAFALL_BINARY "'";

// file is pasted unquoted, so it must be a plain name without blanks. A dead game ends the wait at
// the next poll, and the script goes on after the message.
std::string wait_for(const std::string& file) {
    return "marker=" + file +
           "; i=0; until [ -e $marker ]; do "
           "if [ $i -ge 600 ] || ! kill -0 $game 2>/dev/null; then "
           "echo \"the game wrote no $marker within 60 s\"; break; fi; "
           "sleep 0.1; i=$((i + 1)); done; ";
}

const std::string until_title =
    "i=0; until xdotool search --name \"$title\" >/dev/null; do "
    "if [ $i -ge 600 ]; then echo \"the title was never '$title'\"; break; fi; "
    "sleep 0.1; i=$((i + 1)); done; ";

RunResult f12_in_own_display(const std::string& dir, const std::string& before,
                             const std::string& options, const std::string& title) {
    const std::string script =
        with_own_display(dir) + before + windowed_game + " " + options +
        " --snapshot-at 0:started.raw & game=$!; " + wait_for("started.raw") +
        "xdotool key F12; title='" + title + "'; " + until_title + "title='^Manafall$'; " +
        until_title + "xdotool key Escape Return; sleep 0.5; xdotool key Return; wait $game";
    // The braces make the 2>&1 that run_command appends cover every step, not just the last one.
    return run_command("{ " + script + "; }");
}
