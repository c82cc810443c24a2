#!/usr/bin/env bash
# Every book of the corpus made into an EPUB by papyrant-cli and checked by epubcheck: no error and no
# warning. One JVM start per EPUB is the slow part, so two run at a time, with the quick start flags.
# Skipped (exit 77) without a Java runtime or epubcheck, or without the corpus.
set -uo pipefail
cli=$1 corpus=$2 scratch=$3
checker=/usr/bin/epubcheck
if ! command -v java > /dev/null || [ ! -f "$checker" ]; then
    echo "java or epubcheck not installed (apt-get install default-jre-headless epubcheck): skipped"
    exit 77
fi
if ! ls "$corpus"/*.fb2 > /dev/null 2>&1; then
    echo "no corpus at $corpus: skipped"
    exit 77
fi
rm -rf "$scratch" && mkdir -p "$scratch/epub"
# Every book converts, the one whose tags cross too (mended as the log says).
"$cli" -q --no --epub -j 2 -d "$scratch/epub" "$corpus"/*.fb2 > "$scratch/cli.log" 2>&1
for book in "$corpus"/*.fb2; do
    name=$(basename "$book" .fb2)
    if [ ! -f "$scratch/epub/$name.epub" ]; then
        echo "FAIL: no EPUB of $name"
        cat "$scratch/cli.log"
        exit 1
    fi
done
ls "$scratch"/epub/*.epub | xargs -P 2 -I{} sh -c \
    'java -XX:TieredStopAtLevel=1 -XX:+UseSerialGC -jar '"$checker"' "$1" > "$1.check" 2>&1' sh {}
status=0
for epub in "$scratch"/epub/*.epub; do
    if ! grep -q "Messages: 0 fatals / 0 errors / 0 warnings" "$epub.check"; then
        echo "FAIL: $(basename "$epub")"
        grep -E "^(FATAL|ERROR|WARNING)" "$epub.check" | head -20
        status=1
    fi
done
[ $status -eq 0 ] && echo "$(ls "$scratch"/epub/*.epub | wc -l) EPUBs: no error, no warning"
exit $status
