#!/bin/sh
# papyrant-cli on a library of 500 books (the corpus repeated under numbered names), as a folder and
# as one archive of 500 entries: one job against two (one hyperfine run), then the CPU time (user and
# system) per book and the peak memory of each.
#   bench/batch_bench.sh BUILD_DIR [BOOKS]     (needs hyperfine, zip and GNU time: /usr/bin/time)
# RUNS (default 5): runs of each command; CORPUS: the folder of books (default ../shared/corpus).
# The folder is converted with and without --prefix (several books into one folder prefix their pictures
# anyway) and with the default -j, which must never be slower than -j 1.
# Every run writes into an empty output folder, the files of the run before removed and the disk
# synced before it (not timed): replacing files whose blocks are on the disk costs the file system's
# freeing of them (with the mount option `discard`, a wait for the device in each truncation), which
# times the disk, not the conversion. REPLACE=1 keeps the files of the run before, to time that too.
set -eu
build=$(cd "$1" && pwd)
count=${2:-1200}
runs=${RUNS:-5}
corpus=$(cd "${CORPUS:-$(dirname "$0")/../../shared/corpus}" && pwd)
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

fresh="rm -rf $work/out && mkdir $work/out && sync"
[ "${REPLACE:-0}" = 1 ] && fresh=true
options="-q --yes --binaries --prefix -d $work/out"
plain="-q --yes --binaries -d $work/out"
# One corpus book has crossed tags and fails (status 1) in every run: -i keeps the figures.
hyperfine -N -i --warmup 1 --runs "$runs" --prepare "sh -c '$fresh'" \
    "$cli $plain -j 1 -r $work/library" \
    "$cli $plain -j 2 -r $work/library" \
    "$cli $plain -r $work/library" \
    "$cli $options -j 1 -r $work/library" \
    "$cli $options -j 2 -r $work/library" \
    "$cli $options -j 1 $work/library.zip" \
    "$cli $options -j 2 $work/library.zip"
echo "== load $(cut -d' ' -f1-3 /proc/loadavg)"

echo "== CPU time per book (user + system, one run) and peak memory"
for jobs in 1 2; do
    for what in "-r $work/library" "$work/library.zip"; do
        sh -c "$fresh"
        # The failing corpus book gives status 1 here too (GNU time then writes a line before the figures).
        /usr/bin/time -f "%M %U %S" -o "$work/usage" "$cli" $options -j "$jobs" $what 2> /dev/null || true
        tail -n 1 "$work/usage" | awk -v what="-j $jobs ${what##*/}" -v count="$count" \
            '{ printf "%s: CPU %.2f ms per book (user %.2f s, system %.2f s), peak RSS %d MiB\n",
                      what, ($2 + $3) * 1000 / count, $2, $3, $1 / 1024 }'
    done
done
