#!/usr/bin/env bash
# Pictures of the program's windows for the README, as a user sees them: an X server (Xvfb) with a
# window manager (openbox), the windows in Russian and English. Needs a build (scripts/setup.sh).
#   scripts/screenshots.sh [OUTPUT_FOLDER]   (default docs/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs/screenshots}")
mkdir -p "$out"
program=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$program"' EXIT
cp build/bin/ENG.lng "$program/"

. scripts/xvfb.sh
start_desktop "$program"
build/bin/papyrant_screenshots "$out" "$program"
