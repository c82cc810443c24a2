#!/bin/sh
# Peak memory of papyrant-cli (GNU time's maximum resident set) on the books make_books.sh makes: the
# large book, the book with one 64 MiB picture, and a book of one 1 GiB paragraph, plain and zipped.
#   bench/memory_bench.sh BUILD_DIR [BOOK]     (needs zip and GNU time: /usr/bin/time)
# PARAGRAPH_MB (default 1024): the paragraph's size.
set -eu
. "$(dirname "$0")/bench_setup.sh"
"$(dirname "$0")/make_books.sh" "$book" "$work/books" 10 64 "${PARAGRAPH_MB:-1024}" > /dev/null
(cd "$work/books" && zip -q -9 paragraph.fb2.zip paragraph.fb2)
for b in large.fb2 picture.fb2 paragraph.fb2 paragraph.fb2.zip; do
    rm -rf "$work/out" && mkdir "$work/out"
    /usr/bin/time -v -o "$work/time" "$cli" -q --yes --binaries -d "$work/out" "$work/books/$b" 2> /dev/null
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time")
    echo "$b: $(($(stat -c %s "$work/books/$b") / 1048576)) MiB, peak RSS $(((rss + 512) / 1024)) MiB, $wall"
done
