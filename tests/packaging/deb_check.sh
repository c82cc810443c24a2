#!/usr/bin/env bash
# Builds the Debian package in BUILD_DIR, installs it on this machine with apt-get (as root), and
# uses it as a normal user would: papyrant-cli on a book and a zipped book from another folder, and
# papyrant under Xvfb with a window manager, closed through its window so that it saves its settings
# in the user's folder (the program folder /usr/lib/papyrant cannot be written by that user); a
# second start must read them back. Any error output of papyrant fails the check.
#   tests/packaging/deb_check.sh BUILD_DIR BOOK
set -euo pipefail
build=$(realpath "$1") book=$(realpath "$2")
user=papyrant-check
fail() { echo "deb_check: FAIL: $*" >&2; exit 1; }

(cd "$build" && rm -f papyrant_*.deb && cpack -G DEB >/dev/null)
deb=$(ls "$build"/papyrant_2.01_*.deb)
[[ $(dpkg-deb -f "$deb" Depends) == *libqt6widgets6*libzip4* ]] || fail "no dependencies computed"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --reinstall "$deb" >/dev/null
for path in /usr/bin/papyrant /usr/bin/papyrant-cli /usr/lib/papyrant/ENG.lng /usr/lib/papyrant/Paper.jpg /usr/lib/papyrant/INSTALLED \
            /usr/share/icons/hicolor/scalable/apps/papyrant.svg /usr/share/icons/hicolor/48x48/apps/papyrant.png; do
    [[ -e $path ]] || fail "$path is missing"
done
desktop-file-validate /usr/share/applications/papyrant.desktop || fail "the desktop entry does not validate"
# The software centres list the program from AppStream's pool, which takes in the installed metainfo.
appstreamcli refresh-cache --force >/dev/null
[[ $(appstreamcli get --details org.papyrant.papyrant) == *"Summary: Convert FB2"* ]] || fail "AppStream does not know Papyrant"
[[ $(appstreamcli what-provides bin papyrant-cli) == *"Identifier: org.papyrant.papyrant"* ]] ||
    fail "AppStream does not know what provides papyrant-cli"
# Man pages, unless this machine's dpkg leaves them out (as slim container images do).
if [[ -e /usr/share/man/man1/papyrant-cli.1.gz ]]; then
    for page in papyrant papyrant-cli kelmora-demo; do
        man -w "$page" >/dev/null || fail "man finds no page for $page"
    done
fi

id "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash "$user"
home=$(getent passwd "$user" | cut -d: -f6)
work=$home/check
rm -rf "$work" "$home/.config/papyrant"
as_user() { su "$user" -s /bin/bash -c "$1"; }
as_user "mkdir -p '$work/books' '$work/out/zip'"
cp "$book" "$work/books/book.fb2"
(cd "$work/books" && zip -q -9 book.fb2.zip book.fb2 && mv book.fb2.zip zipped.fb2.zip)
chown -R "$user:" "$work"

# papyrant-cli from the user's home folder: a plain and a zipped book.
as_user "cd ~ && LANG=en_US.UTF-8 timeout 120 /usr/bin/papyrant-cli -q --yes -d '$work/out' \
         '$work/books/book.fb2' && timeout 120 /usr/bin/papyrant-cli -q --yes -d '$work/out/zip' \
         '$work/books/zipped.fb2.zip'" 2>"$work/cli.err" || { cat "$work/cli.err"; fail "papyrant-cli failed"; }
grep -q "Conversion finished" "$work/cli.err" || { cat "$work/cli.err"; fail "papyrant-cli spoke no English"; }
cmp "$work/out/book.htm" "$work/out/zip/book.htm" || fail "the zipped book converted differently"

# papyrant under Xvfb: it comes up, closes through its window, and leaves no error.
run_gui() {
    # Xvfb picks a free display number itself (other programs may hold the fixed ones).
    as_user "export XDG_RUNTIME_DIR='$work/runtime'; mkdir -p -m 700 \"\$XDG_RUNTIME_DIR\"
        rm -f '$work/display'
        Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>'$work/display' >/dev/null 2>&1 & xvfb=\$!
        trap 'kill \$xvfb \$wm 2>/dev/null' EXIT
        for i in \$(seq 50); do [ -s '$work/display' ] && break; sleep 0.1; done
        export DISPLAY=:\$(cat '$work/display')
        openbox >/dev/null 2>&1 & wm=\$!
        sleep 1
        cd ~ && /usr/bin/papyrant >'$work/gui.out' 2>'$work/gui.err' & gui=\$!
        for i in \$(seq 100); do wmctrl -l 2>/dev/null | grep 'FB2' >/dev/null && break; sleep 0.1; done
        sleep 3
        kill -0 \$gui || { echo 'papyrant ended by itself' >&2; exit 1; }
        wmctrl -c FB2
        for i in \$(seq 100); do kill -0 \$gui 2>/dev/null || break; sleep 0.1; done
        kill -0 \$gui 2>/dev/null && { kill \$gui; echo 'papyrant did not close' >&2; exit 1; }
        wait \$gui"
}
settings=$home/.config/papyrant/PAPYRANT.INI
run_gui || fail "papyrant did not run"
[[ -s $work/gui.err ]] && { cat "$work/gui.err"; fail "papyrant wrote errors"; }
[[ $(cat "$settings") == "TTFTFTFFFF*** 10F" ]] || fail "settings not saved in $settings"
# Settings persist: a changed file is read at the next start and written back unchanged.
as_user "printf 'TFFTFTFFFF***  7F' > '$settings'"
run_gui || fail "papyrant did not run a second time"
[[ $(cat "$settings") == "TFFTFTFFFF***  7F" ]] || fail "the user's settings did not persist: $(cat "$settings")"
[[ ! -e /usr/lib/papyrant/PAPYRANT.INI ]] || fail "a settings file was written into the program folder"
echo "deb_check: the package installs and runs as $user"
