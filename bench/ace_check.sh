#!/usr/bin/env bash
# Ace by DAISY over EPUBs of the corpus made by papyrant-cli --epub: the violations of each book by impact
# (critical, serious, moderate, minor) and the totals. Not part of ctest: Ace comes from npm and needs a
# browser. Install it outside the repository, without its browser download, and point its Puppeteer
# runner at Debian's chromium:
#   mkdir -p /work/ace && cd /work/ace && PUPPETEER_SKIP_DOWNLOAD=1 npm install --no-audit --no-fund \
#       --ignore-scripts @daisy/ace-cli@1.4.6 @daisy/ace-axe-runner-puppeteer@1.4.6
#   sed -i "s|headless: true,|headless: true, executablePath: '/usr/bin/chromium',|" \
#       node_modules/@daisy/ace-axe-runner-puppeteer/lib/index.js
# Usage: bench/ace_check.sh BUILD_DIR [BOOK.fb2 ...]     (default: every book of the corpus)
# ACE (default /work/ace/node_modules/.bin/ace-cli). Exit 1 when a book has a critical or serious one.
set -uo pipefail
build=${1:?usage: $0 BUILD_DIR [BOOK.fb2 ...]}
shift
ace=${ACE:-/work/ace/node_modules/.bin/ace-cli}
cli="$build/bin/papyrant-cli"
[ -x "$ace" ] || { echo "no Ace at $ace (see the head of this script)"; exit 2; }
[ -x "$cli" ] || { echo "no papyrant-cli in $build/bin"; exit 2; }
if [ $# -eq 0 ]; then
    set -- "$(dirname "$0")"/../../shared/corpus/*.fb2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cli" -q --no --epub -d "$work" "$@" > /dev/null 2>&1
printf '%-48s %8s %7s %8s %5s\n' book critical serious moderate minor
status=0 total=(0 0 0 0)
for epub in "$work"/*.epub; do
    name=$(basename "$epub" .epub)
    if ! "$ace" -s -f -o "$work/$name.report" "$epub" > "$work/$name.ace" 2>&1; then
        echo "$name: Ace failed: $(tail -1 "$work/$name.ace")"
        status=1
        continue
    fi
    counts=$(node -e '
        const report = require(process.argv[1]);
        const n = {critical: 0, serious: 0, moderate: 0, minor: 0};
        for (const a of report.assertions || [])
            for (const t of a.assertions || [])
                if (t["earl:result"] && t["earl:result"]["earl:outcome"] === "fail") n[t["earl:test"]["earl:impact"]]++;
        console.log(n.critical, n.serious, n.moderate, n.minor);' "$work/$name.report/report.json")
    read -r c s m i <<< "$counts"
    printf '%-48s %8d %7d %8d %5d\n' "${name:0:48}" "$c" "$s" "$m" "$i"
    total=($((total[0] + c)) $((total[1] + s)) $((total[2] + m)) $((total[3] + i)))
    [ $((c + s)) -gt 0 ] && status=1
done
printf '%-48s %8d %7d %8d %5d\n' total "${total[@]}"
exit $status
