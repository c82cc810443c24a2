#!/usr/bin/env bash
# EPUBs of the corpus as a reader sees them: books converted with papyrant-cli --epub, a first chapter, a
# poem, a table and a note rendered by headless Chromium at a phone's size (390x844, scale 3) and at a
# desktop's (1280x800), each in a light and a dark colour scheme. Fails when a document is not well-formed
# XML (xmllint, and Chromium's own error page), when a page is wider than its screen (text cut), or when the
# text is not dark on light in the light scheme and light on dark in the dark one.
#   scripts/epub-screenshots.sh [--docs] [BUILD] [OUT]
# OUT (default BUILD/epub-screenshots) gets every picture; --docs also writes the few shown in README.md
# and docs/epub.md into docs/screenshots/, small: phone ones at a third (the phone's CSS size), 16 colours,
# optimised (ImageMagick's convert, optipng).
set -euo pipefail
cd "$(dirname "$0")/.."
docs=0
if [ "${1:-}" = --docs ]; then docs=1 && shift; fi
build=${1:-build}
out=${2:-$build/epub-screenshots}
corpus=${PAPYRANT_CORPUS_DIR:-../shared/corpus}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# subject, book, chapter, the element shown near the top, after the block before it (-: the chapter's start)
subjects="chapter fbreaderj__karenina c0002.xhtml -
poem reader-clojure__Twain_Mark__The_Adventures_of_Tom_Sawyer__Litmir.net_127829 c0023.xhtml div.poem
table pandoc__tables c0002.xhtml table
note reader-clojure__Twain_Mark__The_Adventures_of_Tom_Sawyer__Litmir.net_127829 c0038.xhtml aside"

pages=()
while read -r subject book chapter selector; do
    if [ ! -d "$work/$book" ]; then
        SOURCE_DATE_EPOCH=0 "$build/bin/papyrant-cli" -q --epub -o "$work/$book.epub" "$corpus/$book.fb2" 2> /dev/null
        unzip -q "$work/$book.epub" -d "$work/$book"
        xmllint --noout "$work/$book"/OEBPS/*.xhtml "$work/$book"/OEBPS/*.opf "$work/$book"/OEBPS/*.ncx
    fi
    pages+=("$subject" "$work/$book/OEBPS/$chapter" "$selector")
done <<< "$subjects"

sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
# Chromium driven over its DevTools pipe (fds 3 and 4): the window's size and scale, the page scrolled to
# its element, the checks, the picture. One browser per colour scheme.
for scheme in light dark; do
    if [ $scheme = dark ]; then flags=(--force-dark-mode --blink-settings=preferredColorScheme=0); else
        flags=(--blink-settings=preferredColorScheme=1); fi
    python3 - "$out" "$scheme" "${pages[@]}" -- chromium --headless "${sandbox[@]}" --disable-gpu \
        --hide-scrollbars --remote-debugging-pipe --user-data-dir="$work/profile-$scheme" "${flags[@]}" \
        about:blank << 'EOF'
import base64, fcntl, json, os, subprocess, sys

args = sys.argv[1:]
split = args.index("--")
out, scheme, pages, command = args[0], args[1], args[2:split], args[split + 1:]
to_browser, browser_in = os.pipe()
browser_out, from_browser = os.pipe()

def wire():
    high = [fcntl.fcntl(fd, fcntl.F_DUPFD, 10) for fd in (to_browser, from_browser)]
    os.dup2(high[0], 3)
    os.dup2(high[1], 4)

browser = subprocess.Popen(command, preexec_fn=wire, close_fds=False, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
os.close(to_browser)
os.close(from_browser)
pending, events, counter = b"", [], 0

def read_message():
    global pending
    while b"\0" not in pending:
        chunk = os.read(browser_out, 1 << 16)
        if not chunk:
            sys.exit("chromium closed its pipe")
        pending += chunk
    message, pending = pending.split(b"\0", 1)
    return json.loads(message)

def call(method, session=None, **params):
    global counter
    counter += 1
    message = {"id": counter, "method": method, "params": params}
    if session:
        message["sessionId"] = session
    os.write(browser_in, json.dumps(message).encode() + b"\0")
    while True:
        reply = read_message()
        if reply.get("id") == counter:
            if "error" in reply:
                sys.exit(f"{method}: {reply['error']}")
            return reply["result"]
        events.append(reply)

def wait_event(name, session):
    while True:
        while events:
            event = events.pop(0)
            if event.get("method") == name and event.get("sessionId") == session:
                return
        events.append(read_message())

def evaluate(session, expression):
    result = call("Runtime.evaluate", session, expression=expression, awaitPromise=True, returnByValue=True)
    if "exceptionDetails" in result:
        sys.exit(f"{expression}: {result['exceptionDetails']}")
    return result["result"].get("value")

target = call("Target.createTarget", url="about:blank")["targetId"]
session = call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
call("Page.enable", session)
failed = []
for size, width, height, scale in (("phone", 390, 844, 3), ("desktop", 1280, 800, 1)):
    call("Emulation.setDeviceMetricsOverride", session, width=width, height=height, deviceScaleFactor=scale,
         mobile=False)
    for subject, path, selector in zip(pages[0::3], pages[1::3], pages[2::3]):
        name = f"epub-{subject}-{size}-{scheme}"
        call("Page.navigate", session, url="file://" + path)
        wait_event("Page.loadEventFired", session)
        if evaluate(session, "document.getElementsByTagName('parsererror').length > 0 || "
                             "document.body === null || "
                             "document.documentElement.textContent.includes('This page contains the following errors')"):
            failed.append(f"{name}: {path} is not well-formed XML")
            continue
        if selector != "-" and not evaluate(session, f"""(() => {{
                const e = document.querySelector({json.dumps(selector)});
                if (!e) return false;
                const top = e.previousElementSibling || e;
                window.scrollTo(0, top.getBoundingClientRect().top + window.scrollY);
                return true; }})()"""):
            failed.append(f"{name}: no {selector} in {path}")
            continue
        # Two frames, so the picture shows the page scrolled.
        evaluate(session, "new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")
        if evaluate(session, "document.documentElement.scrollWidth > window.innerWidth"):
            failed.append(f"{name}: wider than the screen")
        # The text's lightness against the scheme: dark on light, or light on dark.
        light_text = evaluate(session, """(() => {
            const [r, g, b] = getComputedStyle(document.body).color.match(/[0-9.]+/g).map(Number);
            return 0.2126 * r + 0.7152 * g + 0.0722 * b > 128; })()""")
        if light_text != (scheme == "dark"):
            failed.append(f"{name}: {'dark' if scheme == 'dark' else 'light'} scheme, but "
                          f"{'light' if light_text else 'dark'} text")
        shot = call("Page.captureScreenshot", session, format="png")["data"]
        with open(os.path.join(out, name + ".png"), "wb") as picture:
            picture.write(base64.b64decode(shot))
        print(os.path.join(out, name + ".png"))
call("Browser.close")
browser.wait()
if failed:
    sys.exit("\n".join(failed))
EOF
done

if [ $docs -eq 1 ]; then
    for name in chapter-phone-light chapter-phone-dark poem-phone-light note-phone-dark table-desktop-light \
        table-desktop-dark; do
        picture=docs/screenshots/epub-$name.png
        scale=100%
        [[ $name = *phone* ]] && scale=33.334%
        convert "$out/epub-$name.png" -resize $scale -colors 16 "$picture"
        optipng -quiet -o5 -strip all "$picture"
        echo "$picture"
    done
fi
