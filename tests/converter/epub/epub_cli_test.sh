#!/usr/bin/env bash
# papyrant-cli --epub: the output names (-d, -o NAME.epub, -o -), the options it refuses, and a batch
# of -j 2 giving the same bytes as one book at a time.
set -euo pipefail
cli=$1 book=$2 scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch/d" "$scratch/j" "$scratch/books"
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
echo "papyrant-cli --epub: names, standard output, refusals and -j 2 as expected"
