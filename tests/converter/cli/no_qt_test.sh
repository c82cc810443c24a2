#!/usr/bin/env bash
# papyrant-cli and libkelmora.so load no Qt (it costs about 28 ms per start): neither needs a Qt library,
# directly or through the libraries they need, and a conversion maps none. Kelmora exports its dialogs
# all the same.
#   no_qt_test.sh PAPYRANT_CLI LIBKELMORA LIBPLATFORM_QT BOOK SCRATCH_DIR
# LIBPLATFORM_QT, which does need Qt, shows that the library walk finds Qt where it is.
set -euo pipefail
cli=$1 kelmora=$2 platform_qt=$3 book=$4 scratch=$5
bindir=$(dirname "$cli")
ldconfig=$(command -v ldconfig || echo /sbin/ldconfig)
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

elf_class() { readelf -h "$1" | awk '/Class:/ {print $2}'; }
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'; }

# The file a needed library name resolves to: beside the programs, else the system's of the same class.
resolve() {
    local name=$1 class=$2 path
    if [[ -e $bindir/$name ]]; then
        echo "$bindir/$name"
        return
    fi
    for path in $("$ldconfig" -p | awk -v n="$name" '$1 == n {print $NF}'); do
        if [[ -e $path && $(elf_class "$path") == "$class" ]]; then
            echo "$path"
            return
        fi
    done
}

# Sets qt_found to the chain to the first Qt library that FILE needs, directly or not (left empty when
# there is none). No subshells, so the visited set and the failures are kept.
declare -A visited
qt_found=
qt_chain() {
    local file=$1 chain=$2 class name path
    class=$(elf_class "$file")
    for name in $(needed "$file"); do
        [[ -z $qt_found ]] || return 0
        if [[ $name == libQt* ]]; then
            qt_found="$chain -> $name"
            return 0
        fi
        [[ -z ${visited[$name]:-} ]] || continue
        visited[$name]=1
        path=$(resolve "$name" "$class")
        if [[ -z $path ]]; then
            fail "$chain -> $name: not found"
            continue
        fi
        qt_chain "$path" "$chain -> $name"
    done
}

check_walk() { # FILE: sets qt_found
    visited=()
    qt_found=
    qt_chain "$1" "$(basename "$1")"
}
for file in "$cli" "$kelmora"; do
    check_walk "$file"
    [[ -z $qt_found ]] || fail "needs Qt: $qt_found"
done
check_walk "$platform_qt"
[[ -n $qt_found ]] || fail "the walk does not see Qt in $platform_qt"

# A conversion: the dynamic linker's report of every library it loads (also by dlopen) names no Qt.
rm -rf "$scratch"
mkdir -p "$scratch/out"
if ! LD_DEBUG=libs LD_DEBUG_OUTPUT="$scratch/ld" "$cli" -q --yes -d "$scratch/out" "$book" 2>"$scratch/stderr"; then
    fail "the conversion failed: $(cat "$scratch/stderr")"
fi
[[ -s $scratch/out/$(basename "${book%.*}").htm ]] || fail "no HTML file from the conversion"
report=$(cat "$scratch"/ld.* 2>/dev/null || true)
grep -q 'calling init: .*libkelmora\.so' <<<"$report" || fail "no loader report naming libkelmora.so"
if grep -q 'libQt' <<<"$report"; then
    fail "papyrant-cli loaded Qt: $(grep -m1 'libQt' <<<"$report")"
fi

# Kelmora's dialog interface is exported.
symbols=$(nm -DC --defined-only "$kelmora")
for name in 'EnterString(' 'EnterStrDlg::EnterStrDlg(' 'EnterStrDlg::Dispatch(' 'EnterStrDlg::Value' \
    'EnterStrDlg::Destroy(' 'typeinfo for EnterStrDlg' 'GetTextDim(' 'GetTopWindowObject(' 'SetTopWindowObject('; do
    grep -qF " $name" <<<"$symbols" || fail "libkelmora.so does not export $name"
done

if ((failures)); then exit 1; fi
echo "no Qt in papyrant-cli and libkelmora.so; the dialogs are exported"
