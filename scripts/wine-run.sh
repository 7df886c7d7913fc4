#!/bin/sh
# Runs a Windows program under Wine in the build's own Wine prefix (build-windows/wine, or
# MANAFALL_WINEPREFIX), never the user's ~/.wine: without Wine's debug chatter, without its
# Mono and Gecko installers, and without menu entries written into the user's home. The first
# run makes and boots the prefix (about 10 s). CMake's emulator for the Windows build.
# Usage: scripts/wine-run.sh PROGRAM.exe [ARGS...]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
WINEPREFIX=${MANAFALL_WINEPREFIX:-$top/build-windows/wine}
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
mkdir -p "$(dirname "$WINEPREFIX")"

# One caller at a time boots: ctest starts several tests at once. The prefix is booted before
# any server stays on it (a persistent server on a prefix not yet booted hung ctest). What Wine
# starts here must not inherit the lock (9>&-), or it would hold it as long as it runs.
(
    flock 9
    if [ ! -f "$WINEPREFIX/.booted" ]; then
        wine wineboot --init </dev/null >"$WINEPREFIX.log" 2>&1 9>&- ||
            { cat "$WINEPREFIX.log" >&2; exit 1; }
        wineserver -w 9>&-
        touch "$WINEPREFIX/.booted"
    fi
    # A server of our own and Wine's own services (wineboot starts them) holding none of the
    # caller's output: started by the program's wine, they would keep ctest's or ninja's pipe
    # open until they end, 3 s after every test (the server's linger) or 30 s (the services).
    # The server ends itself 30 s after the last program (MANAFALL_WINE_LINGER seconds, for a
    # caller that waits for its end with wineserver -w); exit status 2 says one runs already.
    if wineserver -p"${MANAFALL_WINE_LINGER:-30}" </dev/null >/dev/null 2>&1 9>&-; then
        wine wineboot </dev/null >/dev/null 2>&1 9>&-
    else
        [ $? -eq 2 ]
    fi
) 9>"$WINEPREFIX.lock"
exec wine "$@"
