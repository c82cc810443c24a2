#!/bin/sh
# papyrant-cli on a library of 500 books (the corpus repeated under numbered names), as a folder and
# as one archive of 500 entries: one job against two (one hyperfine run), and the peak memory of each.
#   bench/batch_bench.sh BUILD_DIR [BOOKS]     (needs hyperfine, zip and GNU time: /usr/bin/time)
# RUNS (default 5): runs of each command. --prefix lets books of one output folder run at once.
set -eu
build=$(cd "$1" && pwd)
count=${2:-500}
runs=${RUNS:-5}
corpus=$(cd "$(dirname "$0")/../../shared/corpus" && pwd)
cli=$build/bin/papyrant-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/library" "$work/out"
i=0
while [ "$i" -lt "$count" ]; do
    for book in "$corpus"/*.fb2; do
        [ "$i" -lt "$count" ] || break
        cp "$book" "$work/library/$(printf %03d "$i")_$(basename "$book")"
        i=$((i + 1))
    done
done
(cd "$work/library" && zip -q -9 ../library.zip ./*.fb2)
echo "== $count books, $(du -sm "$work/library" | cut -f1) MB; archive $(($(stat -c %s "$work/library.zip") / 1048576)) MB" \
     "($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"

options="-q --yes --binaries --prefix -d $work/out"
# One corpus book has crossed tags and fails (status 1) in every run: -i keeps the figures.
hyperfine -N -i --warmup 1 --runs "$runs" \
    "$cli $options -j 1 -r $work/library" \
    "$cli $options -j 2 -r $work/library" \
    "$cli $options -j 1 $work/library.zip" \
    "$cli $options -j 2 $work/library.zip"

echo "== peak memory"
for jobs in 1 2; do
    for what in "-r $work/library" "$work/library.zip"; do
        # The failing corpus book gives status 1 here too (GNU time then writes a line before the figure).
        /usr/bin/time -f "%M" -o "$work/rss" "$cli" $options -j "$jobs" $what 2> /dev/null || true
        echo "-j $jobs ${what##*/}: peak RSS $(($(tail -n 1 "$work/rss") / 1024)) MiB"
    done
done
