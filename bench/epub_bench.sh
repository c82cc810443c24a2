#!/bin/sh
# papyrant-cli --epub beside the HTML output on the same book (one hyperfine run), the EPUB's size, its
# peak memory, and a book of one long paragraph; with calibre's ebook-convert and pandoc when they are
# installed (apt-get install --no-install-recommends calibre pandoc), the same book through them once.
#   bench/epub_bench.sh BUILD_DIR [BOOK]     (needs hyperfine and GNU time: /usr/bin/time)
# RUNS (default 30): runs of each command. LONG_MIB (default 256): the long paragraph's size. CALIBRE=0
# leaves calibre out (it takes a core for half a minute and more).
set -eu
. "$(dirname "$0")/bench_setup.sh"
mkdir -p "$work/html" "$work/epub"
echo "== $(basename "$book") ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
hyperfine -N --warmup 3 --runs "$runs" \
    "$cli -q --yes -d $work/html $book" \
    "$cli -q --yes --epub -d $work/epub $book"
name=$(basename "$book" .fb2)
echo "EPUB: $(stat -c %s "$work/epub/$name.epub") bytes"
/usr/bin/time -f "%M" -o "$work/rss" "$cli" -q --yes --epub -d "$work/epub" "$book" 2> /dev/null
echo "peak RSS of --epub: $(($(cat "$work/rss") / 1024)) MiB"

if [ "${CALIBRE:-1}" != 0 ] && command -v ebook-convert > /dev/null; then
    /usr/bin/time -f "%e s, CPU %U s user %S s sys, peak RSS %M KiB" ebook-convert "$book" "$work/calibre.epub" > /dev/null 2> "$work/calibre.time"
    echo "calibre: $(tail -1 "$work/calibre.time"), $(stat -c %s "$work/calibre.epub") bytes"
fi
if command -v pandoc > /dev/null; then
    if /usr/bin/time -f "%e s, peak RSS %M KiB" -o "$work/pandoc.time" \
        pandoc -f fb2 -t epub3 -o "$work/pandoc.epub" "$book" 2> /dev/null; then
        echo "pandoc: $(cat "$work/pandoc.time"), $(stat -c %s "$work/pandoc.epub") bytes"
    else
        echo "pandoc: no EPUB"
    fi
fi

echo "== one paragraph of ${LONG_MIB:-256} MiB"
python3 - "$work/long.fb2" "${LONG_MIB:-256}" << 'PY'
import sys
words = "слово &amp; word " * 4096
with open(sys.argv[1], "w", encoding="utf-8") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?><FictionBook><body><section><p>')
    for _ in range(int(sys.argv[2]) * 1024 * 1024 // len(words.encode())):
        f.write(words)
    f.write("</p></section></body></FictionBook>")
PY
/usr/bin/time -f "%e s, CPU %U s user %S s sys, peak RSS %M KiB" -o "$work/long.time" "$cli" -q --yes --epub \
    -d "$work/epub" "$work/long.fb2" 2> /dev/null
echo "--epub: $(cat "$work/long.time") (load $(cut -d' ' -f1 /proc/loadavg))"
