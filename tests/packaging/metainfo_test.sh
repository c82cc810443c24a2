#!/usr/bin/env bash
# The AppStream metainfo as installed (cmake --install into a scratch folder): appstreamcli finds no
# issue in it, not even a pedantic one, nor in the installed tree (its desktop entry is there); its
# screenshots are the pictures of docs/screenshots/ at their sizes; its newest release is the one the
# programs print, and it provides exactly the programs linked in bin/. Skipped without appstreamcli.
#   metainfo_test.sh BUILD_DIR SCRATCH_DIR
set -euo pipefail
build=$1 scratch=$2
source=$(realpath "$(dirname "$0")/../..")
command -v appstreamcli >/dev/null || { echo "appstreamcli not installed (Debian: appstream): skipped"; exit 77; }
# In a sanitizer build the programs' leak report is not what this test is about.
export ASAN_OPTIONS=detect_leaks=0
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

rm -rf "$scratch" && mkdir -p "$scratch"
prefix=$(realpath "$scratch")/usr
cmake --install "$build" --prefix "$prefix" >/dev/null
metainfo=$prefix/share/metainfo/org.papyrant.papyrant.metainfo.xml
[[ -f $metainfo ]] || { echo "FAIL: no share/metainfo/org.papyrant.papyrant.metainfo.xml" >&2; exit 1; }

# Any issue (E:, W:, I: or P:) fails, although appstreamcli passes a file with hints.
report=$(appstreamcli validate --no-net --pedantic --no-color "$metainfo" 2>&1) || fail "validate: $report"
[[ $report != *[EWIP]:\ * ]] || fail "validate found issues: $report"
report=$(appstreamcli validate-tree --no-net --pedantic --no-color "$scratch" 2>&1) || fail "validate-tree: $report"
[[ $report != *[EWIP]:\ * ]] || fail "validate-tree found issues: $report"

# Screenshots: https://papyrant.org/<path> is <path> in the source tree, at the size the metainfo says.
shots=0
while IFS= read -r image; do
    [[ $image =~ width=\"([0-9]+)\"\ height=\"([0-9]+)\".*\>https://papyrant.org/([^<]+)\< ]] ||
        { fail "a screenshot without its size or not on https://papyrant.org/: $image"; continue; }
    width=${BASH_REMATCH[1]} height=${BASH_REMATCH[2]} path=${BASH_REMATCH[3]}
    shots=$((shots + 1))
    [[ -f $source/$path ]] || { fail "no $path for the screenshot"; continue; }
    [[ $(file -b "$source/$path") == "PNG image data, $width x $height,"* ]] ||
        fail "$path is not $width x $height: $(file -b "$source/$path")"
done < <(grep '<image' "$metainfo")
((shots > 0)) || fail "no screenshot"

release=$("$prefix/bin/papyrant-cli" --version)
newest=$(grep -m1 -o '<release version="[^"]*"' "$metainfo")
[[ $newest == "<release version=\"${release#papyrant-cli }\"" ]] || fail "the newest release is $newest, not $release"

provided=$(grep -o '<binary>[^<]*' "$metainfo" | sed 's/<binary>//' | sort)
linked=$(find "$prefix/bin" -mindepth 1 -printf '%f\n' | sort)
[[ $provided == "$linked" ]] || fail "provides $(echo $provided), bin/ has $(echo $linked)"

[[ $failures -eq 0 ]] && rm -rf "$scratch"
exit $((failures > 0))
