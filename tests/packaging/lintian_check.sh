#!/usr/bin/env bash
# lintian (with --pedantic) on the Debian package that BUILD_DIR's cpack made: no error, no warning, and
# no informational tag that packaging/lintian-info-tags does not name with its reason.
#   tests/packaging/lintian_check.sh BUILD_DIR
set -euo pipefail
build=$1
known=$(dirname "$0")/../../packaging/lintian-info-tags
fail() { echo "lintian_check: FAIL: $*" >&2; exit 1; }
command -v lintian >/dev/null || fail "lintian is not installed"
deb=$(ls "$build"/papyrant_*.deb)

# The tags are read from the output; lintian's own status only tells whether it ran.
output=$(lintian --fail-on none --pedantic --display-info --tag-display-limit 0 "$deb" 2>&1) ||
    { echo "$output"; fail "lintian did not run"; }
failures=0
while IFS= read -r line; do
    [[ -n $line && $line != "running with root privileges is not recommended!" ]] || continue
    echo "$line"
    kind=${line%% *} tag=${line#*: papyrant: }
    if [[ $kind == [IPXC]: ]]; then
        # Named in the list: the tag (and what the entry gives of its details) starts the entry.
        while IFS= read -r entry; do
            [[ $entry == "#"* || $entry != *" -- "* ]] && continue
            [[ $tag == "${entry%% -- *}"* ]] && continue 2
        done <"$known"
        echo "lintian_check: FAIL: not in packaging/lintian-info-tags: $tag" >&2
    else
        echo "lintian_check: FAIL: $line" >&2
    fi
    failures=$((failures + 1))
done <<<"$output"
((failures == 0)) || fail "$failures of lintian's lines"
echo "lintian_check: no error, no warning, every informational tag explained"
