// A single file opened in a real browser (headless Chromium, where installed) shows the text of the
// ordinary output and loads every picture that the ordinary output shows.

#include "support/TempDir.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The test skips itself when nothing is installed at this fixed path, so machines without Chromium
// still pass.
const char* const kChromium = "/usr/bin/chromium";

// Loads the page in a frame and writes its text and, per picture, 1 when it loaded with a size (the
// frame's load event comes after its pictures').
const char* const kWrapper = R"(<html><body><iframe id="f" src="book.htm"></iframe><pre id="result"></pre>
<script>
document.getElementById('f').onload = function () {
  var d = this.contentDocument;
  var loaded = Array.from(d.images).map(function (i) { return i.complete && i.naturalWidth > 0 ? 1 : 0; });
  document.getElementById('result').textContent = JSON.stringify({text: d.body.innerText, images: loaded});
};
</script></body></html>
)";

// What Chromium shows of folder/book.htm: the JSON the wrapper wrote, as the dumped page holds it.
std::string shownBy(const std::string& folder, const std::string& profile) {
    std::ofstream(folder + "wrap.html") << kWrapper;
    QProcess chromium;
    // --dump-dom prints the DOM once the virtual time budget has run, which is after the onload
    // handler has filled the pre; both runs of a book share one profile folder.
    chromium.start(kChromium, {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                               "--disable-background-networking", "--disable-component-update", "--disable-sync",
                               QString::fromStdString("--user-data-dir=" + profile), "--allow-file-access-from-files",
                               "--virtual-time-budget=10000", "--dump-dom",
                               QString::fromStdString("file://" + folder + "wrap.html")});
    // On a timeout a marker string is returned instead of failing here, so the mismatch shows up
    // in the comparisons of the caller.
    if (!chromium.waitForFinished(120000)) {
        chromium.kill();
        chromium.waitForFinished();
        return "(chromium did not finish)";
    }
    const std::string dom = chromium.readAllStandardOutput().toStdString();
    // The search for </pre> starts at begin; if begin is npos, find returns npos too and the check
    // below catches both cases.
    const size_t begin = dom.find("<pre id=\"result\">");
    const size_t end = dom.find("</pre>", begin);
    if (begin == std::string::npos || end == std::string::npos) return "(no result in the page)";
    // 17 is the length of <pre id="result">, so the substring is just the JSON between the tags.
    return dom.substr(begin + 17, end - begin - 17);
}

TEST(SingleFileInABrowser, ShowsTheOrdinaryTextAndPictures) {
    if (!fs::exists(kChromium)) GTEST_SKIP() << "no " << kChromium << " (Debian package chromium)";
    testsupport::TempDir dir;
    const std::string corpus = PAPYRANT_CORPUS_DIR;
    // In the made book, dot.png is shown both inline and as a block, so the images array has one
    // entry per image element and not per binary.
    std::vector<std::string> books = {dir.write(
        "made.fb2",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<FictionBook xmlns:l=\"http://www.w3.org/1999/xlink\">"
        "<description><title-info><book-title>Pictures</book-title></title-info></description>\n<body><section>"
        "<title><p>One</p></title><p>Text <image l:href=\"#dot.png\"/></p><image l:href=\"#dot.png\"/>"
        "<image l:href=\"#bad.png\"/></section></body>\n<binary id=\"dot.png\" content-type=\"image/png\">"
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAA\nDUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==</binary>\n"
        "<binary id=\"bad.png\" content-type=\"image/png\">bm90IGEgcGljdHVyZQ==</binary>\n</FictionBook>\n")};
    // Pictures in UTF-8 and Windows-1251 books, many pictures, a broken one.
    for (const char* name : {"coolreader__cr3-manual-ru.fb2", "fbreaderj__image.fb2",
                             "fictionbook-editor-next__Izmenit_deskripshen_v1.1_opisanie.fb2",
                             "fictionbook-editor-next__fb2-cover-broken.fb2", "fictionbook-java__test2.1.fb2"})
        if (fs::exists(corpus + "/" + name)) books.push_back(corpus + "/" + name);

    for (const std::string& book : books) {
        SCOPED_TRACE(book);
        std::vector<std::string> shown;
        for (const bool single : {false, true}) {
            // Each run goes to its own folder, emptied first, so output left by the previous book
            // cannot make a picture load.
            const std::string folder = dir.path(single ? "single/" : "ordinary/");
            fs::remove_all(folder);
            fs::create_directories(folder);
            QProcess cli;
            QStringList arguments = {"-q",
                                     "--yes",
                                     "--contents",
                                     "start",
                                     "--background",
                                     "-o",
                                     QString::fromStdString(folder + "book.htm"),
                                     QString::fromStdString(book)};
            // The order of the loop puts the ordinary output (--binaries) in shown[0] and the
            // single file in shown[1].
            arguments.prepend(single ? "--single-file" : "--binaries");
            cli.start(PAPYRANT_CLI, arguments);
            // An ASSERT here ends the whole test at the first book that fails to convert; later
            // books are not tried.
            ASSERT_TRUE(cli.waitForFinished(60000));
            ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
            shown.push_back(shownBy(folder, dir.path("profile")));
        }
        // rfind takes the last "images":[ so that text containing that string cannot be mistaken
        // for the array; the tails from there are compared, each 0/1 flag against its counterpart.
        const size_t images = shown[0].rfind("\"images\":[");
        ASSERT_NE(images, std::string::npos) << shown[0].substr(0, 200);
        EXPECT_EQ(shown[1].substr(shown[1].rfind("\"images\":[") + 1), shown[0].substr(images + 1))
            << "the pictures loaded";
        // This compares the whole JSON, text included; on failure only the two sizes are printed,
        // because the strings can be long.
        EXPECT_TRUE(shown[1] == shown[0])
            << "the text differs: " << shown[1].size() << " against " << shown[0].size() << " bytes";
    }
}

} // namespace
