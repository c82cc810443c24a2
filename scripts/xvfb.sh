# Sourced by the screenshot scripts: start_desktop FOLDER starts an X server (Xvfb) on a display number
# it picks itself (other programs may hold the fixed ones) with a window manager (openbox), and exports
# DISPLAY. FOLDER keeps the display number; the caller's EXIT trap ends both with its other jobs.
start_desktop() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$1/display" >/dev/null 2>&1 &
    for _ in $(seq 1 100); do
        [[ -s $1/display ]] && break
        sleep 0.1
    done
    export DISPLAY=:$(cat "$1/display")
    openbox >/dev/null 2>&1 &
    sleep 1
}
