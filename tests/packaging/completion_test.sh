#!/usr/bin/env bash
# papyrant-cli's bash completion as installed (cmake --install into a scratch folder): bash-completion
# loads it from share/bash-completion/completions of the prefix, and it completes the options, the
# values of --contents, the codes of the language files beside the program (found through the link in
# bin/ and through the PATH), folders after -d and books. Every code offered is one that the program
# takes. Skipped without bash-completion.
#   completion_test.sh BUILD_DIR BOOK SCRATCH_DIR
set -euo pipefail
build=$1 book=$(realpath "$2") scratch=$3
bash_completion=/usr/share/bash-completion/bash_completion
[[ -f $bash_completion ]] || { echo "bash-completion not installed: skipped"; exit 77; }
# In a sanitizer build the programs' leak report is not what this test is about.
export ASAN_OPTIONS=detect_leaks=0
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

rm -rf "$scratch" && mkdir -p "$scratch/work/books/shelf" "$scratch/work/out"
scratch=$(realpath "$scratch")
prefix=$scratch/usr programs=$scratch/usr/lib/papyrant
cmake --install "$build" --prefix "$prefix" >/dev/null

# Language files beside the program, in byte order: ENG.lng (installed, 1), b (2), c (3), e (4), f (5),
# g (6), h (7); the folder and the dangling link are no files and get no number.
printf '000004 = Query\n' >"$programs/b-noheader.lng"
printf '\357\273\277  language = RUS , Russian ; a comment\r\n000004 = Query\r\n' >"$programs/c-bom-crlf.LNG"
mkdir "$programs/d-folder.lng"
{ printf 'LANGUAGE = BIG, Too big\n'; head -c 1048576 /dev/zero | tr '\0' 'x'; } >"$programs/e-big.lng"
printf 'LANGUAGE = LNK, Linked\n' >"$scratch/linked.txt" && ln -s "$scratch/linked.txt" "$programs/f-link.lng"
printf 'LANGUAGE = AAA, First\nLANGUAGE = ZZZ // the last one counts\n' >"$programs/g-two-headers.lng"
: >"$programs/h-empty.lng"
ln -s "$scratch/nothing" "$programs/i-dangling.lng"
languages="002 007 ENG LNK RUS ZZZ"

cd "$scratch/work"
touch books/a.fb2 books/b.fb2.zip books/c.FB2 books/notes.txt
# Each line is completed as bash would (the word under the cursor is the last; "=" is a word of its
# own), and its completions printed in byte order.
complete_lines() {
    env -i LANG=C.UTF-8 HOME="$scratch" PATH="$prefix/bin:/usr/bin:/bin" XDG_DATA_DIRS="$prefix/share" \
        BASH_COMPLETION_USER_DIR="$scratch/none" bash --norc --noprofile -s "$@" <<SCRIPT
source $bash_completion
__load_completion papyrant-cli || echo "not loaded"
[[ \$(complete -p papyrant-cli 2>/dev/null) == *_papyrant_cli* ]] || echo "no completion for papyrant-cli"
# From the prefix, not from a package installed on the machine (bash-completion looks there too).
shopt -s extdebug
[[ \$(declare -F _papyrant_cli) == *" $prefix/share/bash-completion/completions/papyrant-cli" ]] ||
    echo "loaded from elsewhere: \$(declare -F _papyrant_cli)"
shopt -u extdebug
for line in "\$@"; do
    words=()
    for token in \$line; do
        while [[ \$token == *=* ]]; do
            [[ -n \${token%%=*} ]] && words+=("\${token%%=*}")
            words+=("=") token=\${token#*=}
        done
        [[ -n \$token ]] && words+=("\$token")
    done
    [[ \$line == *" " ]] && words+=("")
    COMP_WORDS=("\${words[@]}") COMP_CWORD=\$((\${#words[@]} - 1)) COMP_LINE=\$line COMP_POINT=\${#line}
    COMPREPLY=()
    _papyrant_cli "\${words[0]}" "\${words[COMP_CWORD]}" "\${words[COMP_CWORD - 1]}"
    printf '%s\n' "\${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' ' -
done
SCRIPT
}

options=$("$prefix/bin/papyrant-cli" --help | grep -o -- '--[a-z][a-z-]*' | LC_ALL=C sort -u | paste -sd ' ' -)
cases=(
    "papyrant-cli --contents |file frames start"
    "papyrant-cli --contents=fr|frames"
    "papyrant-cli -q --contents st|start"
    "$prefix/bin/papyrant-cli --language |$languages"
    "papyrant-cli --language |$languages"
    "papyrant-cli --language=R|RUS"
    "papyrant-cli --language 0|002 007"
    "papyrant-cli --|$options"
    "papyrant-cli --sing|--single-file"
    "papyrant-cli -d b|books"
    "papyrant-cli --output-dir books/|books/shelf"
    "papyrant-cli books/|books/a.fb2 books/b.fb2.zip books/c.FB2 books/shelf"
    "papyrant-cli -- --|"
    "papyrant-cli -j |"
)
lines=() expected=()
for entry in "${cases[@]}"; do
    lines+=("${entry%%|*}") expected+=("${entry#*|}")
done
mapfile -t got < <(complete_lines "${lines[@]}")
[[ ${#got[@]} -eq ${#lines[@]} ]] || fail "bash-completion did not load the completion: ${got[*]}"
for i in "${!lines[@]}"; do
    [[ ${got[i]-} == "${expected[i]}" ]] || fail "'${lines[i]}' completes to '${got[i]-}', not '${expected[i]}'"
done

# The program takes every code offered (and refuses the one from the file that is too large).
cp "$book" book.fb2
for code in $languages BIG; do
    "$prefix/bin/papyrant-cli" -q --yes --language "$code" -o out/book.htm book.fb2 2>"$scratch/cli.err" ||
        fail "papyrant-cli --language $code failed: $(cat "$scratch/cli.err")"
    refused=no
    grep -q "no language file with the code" "$scratch/cli.err" && refused=yes
    [[ $refused == $([[ $code == BIG ]] && echo yes || echo no) ]] || fail "papyrant-cli --language $code: refused $refused"
done

[[ $failures -eq 0 ]] && rm -rf "$scratch"
exit $((failures > 0))
