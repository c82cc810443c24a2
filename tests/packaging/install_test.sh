#!/usr/bin/env bash
# `cmake --install` lays out a working program folder: the programs in lib/papyrant/ with their
# libraries (found through the RPATH $ORIGIN, not the build tree), ENG.lng and Paper.jpg beside them,
# links in bin/, the desktop entry (valid), icons, man pages, copyright and changelog under share/.
# Started through its link from another folder, papyrant-cli finds ENG.lng in its own folder. The INSTALLED mark lies
# beside the programs, so even root's settings come from the user's folder, not from under the prefix.
#   install_test.sh BUILD_DIR BOOK SCRATCH_DIR
set -euo pipefail
build=$1 book=$(realpath "$2") scratch=$3
source=$(realpath "$(dirname "$0")/../..")
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

rm -rf "$scratch" && mkdir -p "$scratch/work"
prefix=$(realpath "$scratch")/usr
cmake --install "$build" --prefix "$prefix" >/dev/null

programs=$prefix/lib/papyrant
for file in papyrant papyrant-cli kelmora-demo libkelmora.so.1 libpapyrant-platform.so.1 libpapyrant-platform-qt.so.1 \
            libpapyrant-zip.so ENG.lng Paper.jpg INSTALLED; do
    [[ -e $programs/$file ]] || fail "lib/papyrant/$file is missing"
done
for program in papyrant papyrant-cli kelmora-demo; do
    [[ $(readlink "$prefix/bin/$program") == ../lib/papyrant/$program ]] || fail "bin/$program is no link to the program"
    # Outputs taken whole: under pipefail, a grep -q that ends a pipe early fails it.
    [[ $(readelf -d "$programs/$program") =~ R(UN)?PATH.*\[\$ORIGIN\] ]] || fail "$program has no RPATH \$ORIGIN"
    [[ $(ldd "$programs/$program") == *"libkelmora.so.1 => $programs/"* ]] || fail "$program does not load the installed Kelmora"
done
[[ -e $prefix/share/applications/papyrant.desktop ]] || fail "no desktop entry"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/papyrant.desktop" || fail "the desktop entry does not validate"
fi
for size in 16 22 24 32 48 64 128 256; do
    [[ -e $prefix/share/icons/hicolor/${size}x$size/apps/papyrant.png ]] || fail "no ${size}x$size icon"
done
[[ -e $prefix/share/icons/hicolor/scalable/apps/papyrant.svg ]] || fail "no scalable icon"
for page in papyrant papyrant-cli kelmora-demo; do
    [[ -e $prefix/share/man/man1/$page.1.gz ]] || fail "no man page for $page"
done
[[ $(zcat "$prefix/share/man/man1/papyrant-cli.1.gz") == *LC_MESSAGES* ]] || fail "the man page does not tell the language rule"
# The package's documents: the copyright carries the licence of LICENSE word for word (its lines
# indented, blank ones as " ."), and the changelog's newest entry is the release the programs print.
doc=$prefix/share/doc/papyrant
licence=$(sed -n '/^Permission/,$p' "$source/LICENSE" | sed 's/^$/./; s/^/ /')
[[ $(<"$doc/copyright") == *"$licence"* ]] || fail "the copyright does not carry the licence of LICENSE"
release=$("$prefix/bin/papyrant-cli" --version)
[[ $(zcat "$doc/changelog.gz" | head -1) == "papyrant (${release#papyrant-cli }) "* ]] ||
    fail "the changelog's newest entry is not $release"

cp "$book" "$scratch/work/book.fb2"
(cd "$scratch/work" && zip -q zipped.zip book.fb2)
(cd "$scratch/work" && env -u LC_MESSAGES -u LANG LC_ALL=en_US.UTF-8 ASAN_OPTIONS=detect_leaks=0 \
    "$prefix/bin/papyrant-cli" -q --yes book.fb2 2>"$scratch/cli.err") || fail "papyrant-cli failed: $(cat "$scratch/cli.err")"
grep -q "Conversion finished" "$scratch/cli.err" || fail "papyrant-cli did not find ENG.lng in its folder: $(cat "$scratch/cli.err")"
[[ -s $scratch/work/book.htm ]] || fail "no book.htm"
# A zipped book through the installed zip module (the build folder's is not on the installed RUNPATH).
mv "$scratch/work/book.htm" "$scratch/work/plain.htm"
(cd "$scratch/work" && ASAN_OPTIONS=detect_leaks=0 "$prefix/bin/papyrant-cli" -q --yes zipped.zip 2>"$scratch/zip.err") ||
    fail "papyrant-cli failed on a zipped book: $(cat "$scratch/zip.err")"
cmp -s "$scratch/work/book.htm" "$scratch/work/plain.htm" || fail "the zipped book converted differently"

# Settings of an installed program: the user's own (language ENG), not a file under the prefix (the
# built-in Russian texts), also for root, who may write the program folder.
printf 'TTFTFTFFFF*** 10F' >"$programs/PAPYRANT.INI"
mkdir -p "$scratch/config/papyrant" && printf 'TTFTFTFFFFENG 10F' >"$scratch/config/papyrant/PAPYRANT.INI"
(cd "$scratch/work" && XDG_CONFIG_HOME=$scratch/config ASAN_OPTIONS=detect_leaks=0 \
    "$prefix/bin/papyrant-cli" -q --yes book.fb2 2>"$scratch/settings.err") || fail "papyrant-cli failed: $(cat "$scratch/settings.err")"
grep -q "Conversion finished" "$scratch/settings.err" || fail "the settings under the prefix were read: $(cat "$scratch/settings.err")"

[[ $failures -eq 0 ]] && rm -rf "$scratch"
exit $((failures > 0))
