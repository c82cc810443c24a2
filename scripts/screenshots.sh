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

# Xvfb picks a free display number itself and writes it to the descriptor given.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$program/display" >/dev/null 2>&1 &
for _ in $(seq 1 100); do
    [[ -s $program/display ]] && break
    sleep 0.1
done
display=:$(cat "$program/display")
DISPLAY=$display openbox >/dev/null 2>&1 &
sleep 1
DISPLAY=$display build/bin/papyrant_screenshots "$out" "$program"
