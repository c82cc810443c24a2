#!/usr/bin/env bash
# Pictures of Kelmora's dialogs for the README, as a user sees them: kelmora-demo under an X server
# (Xvfb) with a window manager (openbox) for the title bars, driven with xdotool, captured with
# ImageMagick's import. Needs a build (scripts/setup.sh) and the packages xvfb, openbox, xdotool,
# imagemagick, x11-utils.
#   scripts/screenshots-kelmora.sh [OUTPUT_FOLDER]   (default docs/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs/screenshots}")
demo=$(realpath build/bin/kelmora-demo)
mkdir -p "$out"
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT

. scripts/xvfb.sh
start_desktop "$work"

# A text in Windows-1251, the viewer's WIN mode shows it by the display rule.
{
    echo "Папирант: преобразование книг FB2 в HTML"
    echo "========================================="
    echo
    echo "Библиотека Kelmora даёт программе тексты интерфейса на разных языках,"
    echo "файловый объект, окна сообщений, ввод строки, диалог выбора"
    echo "и просмотр текстовых файлов."
    echo
    for i in $(seq 1 30); do
        printf 'Строка %2d.\tПросмотр показывает строку и колонку курсора.\n' "$i"
    done
} | iconv -f UTF-8 -t CP1251 | sed 's/$/\r/' >"$work/readme.txt"

# The window whose title matches PATTERN, once it is mapped.
window() {
    local id
    for _ in $(seq 1 100); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1 || true)
        [[ -n $id ]] && {
            echo "$id"
            return
        }
        sleep 0.1
    done
    echo "no window '$1'" >&2
    exit 1
}

# Saves the window with its frame (title bar and borders) as NAME.png.
shoot() {
    local id=$1 name=$2 info x y w h left right top bottom
    sleep 0.7
    info=$(xwininfo -id "$id")
    x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    w=$(sed -n 's/.*Width: *//p' <<<"$info")
    h=$(sed -n 's/.*Height: *//p' <<<"$info")
    read -r left right top bottom < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    import -window root -crop "$((w + left + right))x$((h + top + bottom))+$((x - left))+$((y - top))" +repage \
        "$out/$name.png"
    echo "$out/$name.png"
}

# Presses keys in the window, made the active one first.
keys() {
    local id=$1
    shift
    xdotool windowactivate --sync "$id" 2>/dev/null || true
    sleep 0.3
    xdotool key --clearmodifiers "$@"
}

(cd "$work" && exec "$demo" readme.txt >/dev/null 2>&1) &
demo_pid=$!
main=$(window "Kelmora")
shoot "$main" kelmora-demo

keys "$main" alt+e
dialog=$(window "Новая книга")
shoot "$dialog" kelmora-enterstring
keys "$dialog" Escape
sleep 0.5

keys "$main" alt+a
dialog=$(window "Папирант: выбор")
shoot "$dialog" kelmora-askdlg
keys "$dialog" Escape
sleep 0.5

keys "$main" alt+o
dialog=$(window "readme.txt")
keys "$dialog" Down Down Down Right Right Right Right Right Right Right Right Right Right Right
shoot "$dialog" kelmora-viewer
keys "$dialog" Escape
sleep 0.5
keys "$main" Escape
for _ in $(seq 1 50); do
    kill -0 "$demo_pid" 2>/dev/null || break
    sleep 0.1
done
