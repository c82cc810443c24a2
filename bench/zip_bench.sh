#!/bin/sh
# papyrant-cli on a zipped book against `unzip -p` of the archive plus papyrant-cli on the plain book
# (one hyperfine run), and the peak memory of papyrant-cli on the zipped book and on a zipped large
# book made by make_books.sh.
#   bench/zip_bench.sh BUILD_DIR [BOOK]     (needs hyperfine, zip, unzip and GNU time: /usr/bin/time)
# RUNS (default 30): runs of each command.
set -eu
. "$(dirname "$0")/bench_setup.sh"
mkdir -p "$work/out" "$work/plain"
cp "$book" "$work/book.fb2"
(cd "$work" && zip -q -9 book.fb2.zip book.fb2)

echo "== time ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)); $(stat -c %s "$work/book.fb2.zip") bytes zipped"
hyperfine -N --warmup 3 --runs "$runs" \
    "$cli -q --yes --binaries -d $work/out $work/book.fb2.zip" \
    "unzip -p $work/book.fb2.zip" \
    "$cli -q --yes --binaries -d $work/plain $work/book.fb2"

echo "== peak memory of papyrant-cli"
"$(dirname "$0")/make_books.sh" "$book" "$work/books" 10 64 > /dev/null
(cd "$work/books" && zip -q -9 large.fb2.zip large.fb2)
for b in "$work/book.fb2" "$work/book.fb2.zip" "$work/books/large.fb2" "$work/books/large.fb2.zip"; do
    rm -rf "$work/out" && mkdir "$work/out"
    /usr/bin/time -f "%M" -o "$work/rss" "$cli" -q --yes --binaries -d "$work/out" "$b" 2> /dev/null
    echo "$(basename "$b"): $(($(stat -c %s "$b") / 1048576)) MiB, peak RSS $(($(cat "$work/rss") / 1024)) MiB"
done
