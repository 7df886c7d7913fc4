#!/bin/sh
# Installs the browser test's npm packages (tests/browser/node_modules) from its lock file when
# they are missing or older than the lock file. Needs Node.js 20 or newer with npm.
set -eu
cd "$(dirname "$0")/../tests/browser"

if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    echo "manafall: the browser test needs Node.js 20 or newer with npm, and they are not on PATH" >&2
    exit 1
fi
major=$(node -p 'process.versions.node.split(".")[0]')
if [ "$major" -lt 20 ]; then
    echo "manafall: the browser test needs Node.js 20 or newer; this is $(node --version)" >&2
    exit 1
fi

installed=node_modules/.package-lock.json
if [ -f "$installed" ] && [ ! package-lock.json -nt "$installed" ]; then
    exit 0
fi
echo "manafall: installing the browser test's npm packages"
npm ci --no-audit --no-fund
