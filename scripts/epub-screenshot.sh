#!/usr/bin/env bash
# The README's picture of an EPUB chapter: a book converted with papyrant-cli --epub, one chapter of it
# rendered by headless Chromium at a phone's width.
#   scripts/epub-screenshot.sh [build folder] [book] [chapter]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
book=${2:-../shared/corpus/fbreaderj__karenina.fb2}
chapter=${3:-c0002.xhtml}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
SOURCE_DATE_EPOCH=0 "$build/bin/papyrant-cli" -q --epub -o "$work/book.epub" "$book"
(cd "$work" && unzip -q book.epub -d book)
sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
chromium --headless "${sandbox[@]}" --disable-gpu --hide-scrollbars --window-size=420,760 \
    --screenshot="$PWD/docs/screenshots/epub-chapter.png" "file://$work/book/OEBPS/$chapter" 2> /dev/null
echo "docs/screenshots/epub-chapter.png"
