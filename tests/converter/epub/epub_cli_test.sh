#!/usr/bin/env bash
# papyrant-cli --epub: the output names (-d, -o NAME.epub, -o -), the options it refuses, a batch of
# -j 2 giving each book the bytes it gets alone, and the entries dated by the book's time.
#   epub_cli_test.sh CLI BOOK SCRATCH [CORPUS]     (a few corpus books join the batch when CORPUS exists)
set -euo pipefail
cli=$1 book=$2 scratch=$3 corpus=${4:-}
rm -rf "$scratch" && mkdir -p "$scratch/d" "$scratch/j" "$scratch/books" "$scratch/alone" "$scratch/batch"
fail() { echo "FAIL: $*"; exit 1; }
export SOURCE_DATE_EPOCH=1700000000

cp "$book" "$scratch/books/a.fb2"
cp "$book" "$scratch/books/b.fb2"
"$cli" -q --epub -d "$scratch/d" "$scratch/books/a.fb2" "$scratch/books/b.fb2" -j 1 2> /dev/null
[ -f "$scratch/d/a.epub" ] && [ -f "$scratch/d/b.epub" ] || fail "--epub -d wrote no NAME.epub"
[ "$(head -c 58 "$scratch/d/a.epub" | tail -c 20)" = "application/epub+zip" ] || fail "mimetype is not first"
"$cli" -q --epub -j 2 -d "$scratch/j" "$scratch/books/a.fb2" "$scratch/books/b.fb2" 2> /dev/null
cmp "$scratch/d/a.epub" "$scratch/j/a.epub" && cmp "$scratch/d/b.epub" "$scratch/j/b.epub" ||
    fail "-j 2 gave other bytes"

"$cli" -q -o "$scratch/named.EPUB" "$scratch/books/a.fb2" 2> /dev/null
cmp "$scratch/d/a.epub" "$scratch/named.EPUB" || fail "-o NAME.EPUB made no EPUB of the same bytes"
"$cli" -q --epub -o - - < "$scratch/books/a.fb2" > "$scratch/stdout.epub" 2> /dev/null
cmp "$scratch/d/a.epub" "$scratch/stdout.epub" || fail "-o - gave other bytes"
ls "$scratch/books" | grep -qv '\.fb2$' && fail "files beside the books"

for refused in "--single-file" "--binaries --only-binaries" "-o $scratch/x.htm"; do
    status=0
    # shellcheck disable=SC2086
    "$cli" -q --epub $refused "$scratch/books/a.fb2" 2> /dev/null || status=$?
    [ $status -eq 2 ] || fail "--epub $refused: status $status, not 2"
done
# Several books (pictures, notes, tables, poems, many bodies) in one folder with -j 2, each compared
# with the same book converted alone with -j 1.
golden=$(dirname "$book")
batch=("$golden"/{layout1_body,inline_blocks,binaries_prefix_contents,empty_elements,markup_decisions}.fb2)
for name in fbreaderj__karenina pandoc__tables pandoc__reader_poem rglazkov-fb2__many_bodies \
    fbreaderj__image coolreader__example; do
    if [ -f "$corpus/$name.fb2" ]; then batch+=("$corpus/$name.fb2"); fi
done
"$cli" -q --epub -j 2 -d "$scratch/batch" "${batch[@]}" 2> /dev/null
for each in "${batch[@]}"; do
    name=$(basename "$each" .fb2)
    "$cli" -q --epub -j 1 -o "$scratch/alone/$name.epub" "$each" 2> /dev/null
    cmp "$scratch/alone/$name.epub" "$scratch/batch/$name.epub" || fail "$name: -j 2 in a batch gave other bytes"
done

# Without SOURCE_DATE_EPOCH every entry and dcterms:modified carry the book's modification time (UTC).
cp "$book" "$scratch/dated.fb2"
touch -d "2021-03-04 05:06:08 UTC" "$scratch/dated.fb2"
env -u SOURCE_DATE_EPOCH TZ=Asia/Tokyo "$cli" -q --epub -d "$scratch" "$scratch/dated.fb2" 2> /dev/null
times=$(zipinfo -T "$scratch/dated.epub" | awk '/^[-d]/ { print $7 }' | sort -u)
[ "$times" = "20210304.050608" ] || fail "entry times $times, not the book's 20210304.050608"
unzip -p "$scratch/dated.epub" OEBPS/content.opf | grep -q '>2021-03-04T05:06:08Z</meta>' ||
    fail "dcterms:modified is not the book's time"

echo "papyrant-cli --epub: names, standard output, refusals, -j 2 batches and dates as expected"
