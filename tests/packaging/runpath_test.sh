#!/usr/bin/env bash
# The programs and libraries built in the build tree look for libraries only where they are meant to:
# every element of their RUNPATH (or RPATH) is an absolute folder or starts with $ORIGIN. An empty
# element, or a relative one, is searched from the current folder, where anyone may put a libc.so.6.
#   runpath_test.sh BUILD_DIR
set -euo pipefail
build=$1
failures=0 checked=0

while IFS= read -r -d '' file; do
    # ELF files only (the magic bytes), and of those the ones with a dynamic section (no objects).
    [[ $(head -c 4 "$file" | od -An -c | tr -d ' ') == 177ELF ]] || continue
    dynamic=$(readelf -d "$file" 2>/dev/null) || continue
    [[ $dynamic == *"Dynamic section"* ]] || continue
    checked=$((checked + 1))
    while IFS= read -r line; do
        [[ $line =~ \(R(UN)?PATH\).*\[(.*)\] ]] || continue
        path=${BASH_REMATCH[2]}
        # Element by element, the empty ones too (a leading, doubled or trailing ':').
        rest=$path fault=
        while :; do
            element=${rest%%:*}
            if [[ -z $element ]]; then
                fault="an empty element"
            elif [[ $element != /* && $element != '$ORIGIN'* && $element != '${ORIGIN}'* ]]; then
                fault="the relative element '$element'"
            fi
            [[ -z $fault && $rest == *:* ]] || break
            rest=${rest#*:}
        done
        if [[ -n $fault ]]; then
            echo "FAIL: ${file#"$build"/} searches for libraries with $fault: [$path]" >&2
            failures=$((failures + 1))
        fi
    done <<<"$dynamic"
done < <(find "$build" -path "$build/CMakeFiles" -prune -o -type f -perm -u+x -print0 -o -type f -name '*.so*' -print0)

# Not vacuous: the program and its libraries were among the files checked.
for name in bin/papyrant-cli bin/libkelmora.so bin/libpapyrant-zip.so; do
    [[ -e $build/$name ]] || { echo "FAIL: $name is missing" >&2; failures=$((failures + 1)); }
done
echo "$checked programs and libraries checked, $failures faults"
((failures == 0))
