#!/bin/sh
# papyrant-cli --single-file against the ordinary output (pictures as files) on the same book, output
# files replaced, one hyperfine run; and the peak memory of each.
#   bench/single_file_bench.sh BUILD_DIR [BOOK]     (needs hyperfine and GNU time: /usr/bin/time)
# RUNS (default 30): runs of each command.
set -eu
. "$(dirname "$0")/bench_setup.sh"
mkdir -p "$work/ordinary" "$work/single"
echo "== $(basename "$book") ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
hyperfine -N --warmup 3 --runs "$runs" \
    "$cli -q --yes --binaries --contents start -d $work/ordinary $book" \
    "$cli -q --yes --single-file --contents start -d $work/single $book"
echo "== peak memory"
for layout in "--binaries -d $work/ordinary" "--single-file -d $work/single"; do
    /usr/bin/time -f "%M" -o "$work/rss" "$cli" -q --yes --contents start $layout "$book" 2> /dev/null
    echo "${layout%% *}: peak RSS $(($(cat "$work/rss") / 1024)) MiB"
done
