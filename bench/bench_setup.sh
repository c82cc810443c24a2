# Sourced by the command-line benchmarks: the build folder ($1), the book ($2, default the 6.9 MB
# corpus book) as an absolute path, RUNS (default 30), papyrant-cli, and a work folder removed at exit.
build=$(cd "$1" && pwd)
book=${2:-$(dirname "$0")/../../shared/corpus/hpmorru__hpmor_ru.fb2}
book=$(cd "$(dirname "$book")" && pwd)/$(basename "$book")
runs=${RUNS:-30}
cli=$build/bin/papyrant-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
