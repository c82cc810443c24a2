// A book's values on its page: whatever a link, a picture reference, an id or a table cell's attribute
// holds, the page read by an HTML parser has each as one value of its own attribute, no link whose
// scheme runs code, and (in a real browser, where installed) no script of the book runs.

#include "HostileBooks.h"
#include "common/ConverterTexts.h"
#include "engine/ConversionRun.h"
#include "lang/Lang.h"
#include "support/RecordingHost.h"
#include "support/RecordingPresenter.h"
#include "support/TempDir.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testsupport::readFile;

namespace {

// The FB2 text whose hostile values every test converts; SetUp writes it to book.fb2 before each
// test.
const char* const kBook = hostile::kHostileValues;

// Every attribute name the converter may write. expectNoScript fails any parsed name outside this
// set, so an onclick split off a value shows up as an extra name.
const std::set<std::string> kAllowedAttributes = {
    "href",    "name",    "src",    "target",      "color",   "size",       "face",       "align",
    "colspan", "rowspan", "border", "bordercolor", "content", "http-equiv", "background", "cols"};

// One start tag as the parser reported it: the tag name and its attributes in page order, each
// value as bytes.
struct Tag {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
};

// Runs a shell command and returns everything it wrote to standard output. When popen fails the
// text is empty, which tagsOf turns into no tags.
std::string output(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        // Appends chunk after chunk until fread returns zero, at the end of the output or on an
        // error.
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
        ::pclose(pipe);
    }
    return text;
}

// The start tags of a page as Python's HTML parser reads them (bytes as Latin-1 characters).
std::vector<Tag> tagsOf(const std::string& page) {
    // The page path goes after the command inside single quotes. The command prints a JSON array
    // whose items are [name, [[attribute, value], ...]].
    const std::string json = output(PAPYRANT_PAGE_TAGS " '" + page + "'");
    std::vector<Tag> tags;
    // Empty or invalid JSON gives an empty array, so a parser that did not run yields an empty
    // list rather than an error.
    for (const QJsonValue& tag : QJsonDocument::fromJson(QByteArray::fromStdString(json)).array()) {
        Tag t{tag[0].toString().toStdString(), {}};
        // toLatin1 turns each character back into one byte, so a value compares with the byte
        // strings the test expects.
        for (const QJsonValue& attribute : tag[1].toArray())
            t.attributes.emplace_back(attribute[0].toString().toStdString(),
                                      attribute[1].toString().toLatin1().toStdString());
        tags.push_back(std::move(t));
    }
    return tags;
}

// A value as a browser reads its scheme: no blank or control character, lower case.
std::string schemeView(const std::string& value) {
    std::string out;
    for (const char c : value)
        if (static_cast<unsigned char>(c) > 0x20) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// True when some tag of that name has exactly this attribute and value. The value must match
// whole, so a value cut short at a quote or form feed does not count.
bool has(const std::vector<Tag>& tags, const std::string& tag, const std::string& attribute, const std::string& value) {
    return std::any_of(tags.begin(), tags.end(), [&](const Tag& t) {
        return t.name == tag &&
               std::find(t.attributes.begin(), t.attributes.end(), std::pair(attribute, value)) != t.attributes.end();
    });
}

// Every tag holds only attributes the converter writes, none of them runs a scheme of code.
void expectNoScript(const std::vector<Tag>& tags, const std::string& page) {
    // An empty list means the parser never read the page, and every later check would then pass
    // with nothing to check, so the test stops here.
    ASSERT_FALSE(tags.empty()) << page << " was not parsed (python3 missing?)";
    for (const Tag& tag : tags) {
        for (const auto& [name, value] : tag.attributes) {
            EXPECT_TRUE(kAllowedAttributes.count(name))
                << page << ": <" << tag.name << "> has " << name << "=" << value;
            if (name != "href" && name != "src") continue;
            const std::string scheme = schemeView(value);
            for (const char* code : {"javascript:", "vbscript:", "data:"}) {
                // rfind at position 0 is a prefix test. The only exception is an inline picture on
                // an img: "data:image/png;..." as an img src passes, while "data:text/html,..." on
                // an a fails.
                if (scheme.rfind(code, 0) == 0 && !(tag.name == "img" && scheme.rfind("data:image/", 0) == 0))
                    ADD_FAILURE() << page << ": <" << tag.name << " " << name << "=" << value << ">";
            }
        }
    }
}

// Converts the hostile book into a temporary folder through a recording host, then inspects the
// pages written.
class PageMarkup : public ::testing::Test {
protected:
    // Runs once before the suite's tests, not before each test.
    static void SetUpTestSuite() {
        Orvane();
        DEFAULTLANG();
    }
    // Each test starts with the book written and with binaries, a log and contents switched on;
    // the first test reads the log back.
    void SetUp() override {
        dir.write("book.fb2", kBook);
        host.outputFolder = dir.path("out/");
        host.nameFile = "book";
        host.runOptions.lConvertBinaries = true;
        host.runOptions.lLog = true;
        host.runOptions.lContents = true;
    }
    // Converts the book into a fresh out/ as nameFile.htm; the pages written.
    std::vector<std::string> convert() {
        // Clearing out/ first keeps the pages of an earlier mode in the same test from being
        // counted again.
        fs::remove_all(dir.path("out"));
        fs::create_directories(dir.path("out"));
        EXPECT_TRUE(GOPROCESS(host, dir.path("book.fb2"), host.outputFolder + host.nameFile + ".htm"));
        std::vector<std::string> pages;
        for (const auto& entry : fs::directory_iterator(dir.path("out"))) {
            const std::string extension = entry.path().extension();
            // Both cases are collected because the main page ends in .htm, while the frameset and
            // contents files end in _I.HTM and _C.HTM.
            if (extension == ".htm" || extension == ".HTM") pages.push_back(entry.path());
        }
        return pages;
    }

    testsupport::TempDir dir;
    testsupport::RecordingHost host;
    testsupport::RecordingPresenter presenter;
};

TEST_F(PageMarkup, EveryValueStaysInItsAttributeAndNoLinkRunsCode) {
    struct Mode {
        const char* name;
        int32_t contentsLayout;
        bool singleFile;
        const char* nameFile;
    };
    // The frameset mode gives the output a name that starts like a scheme, so each link to its
    // files must not read as javascript:.
    const Mode modes[] = {{"contents at the start", 1, false, "book"},
                          {"contents in its own file", 2, false, "book"},
                          {"frameset, a name that looks like a scheme", 3, false, "javascript:top.ran=1"},
                          {"one file", 1, true, "book"}};
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        host.runOptions.nContentsLayout = mode.contentsLayout;
        host.runOptions.lSingleFile = mode.singleFile;
        // This is true in all four modes, since the one-file mode uses layout 1.
        host.runOptions.lContents = !mode.singleFile || mode.contentsLayout == 1;
        host.nameFile = mode.nameFile;
        const std::vector<std::string> pages = convert();
        // Layout 1 writes one page, layout 2 adds a contents file, and layout 3 also adds the
        // frameset, for three.
        EXPECT_EQ(pages.size(), mode.contentsLayout == 1 ? 1u : mode.contentsLayout == 2 ? 2u : 3u);
        for (const std::string& page : pages) expectNoScript(tagsOf(page), page);

        const std::string main = host.outputFolder + mode.nameFile + ".htm";
        const std::vector<Tag> tags = tagsOf(main);
        // The raw bytes serve the checks below that look for exact markup rather than parsed
        // values.
        const std::string bytes = readFile(main);
        // Each value whole, as one value of its attribute.
        const std::pair<const char*, std::vector<std::string>> expected[] = {
            {"a", {"href", "y\fonclick=top.ran=1"}},
            {"a", {"href", "#p\"onclick=top.ran=1"}},
            {"a", {"href", "#q\"onclick=\"top.ran=1"}},
            {"a", {"href", "#r'onclick='top.ran=1"}},
            {"a", {"href", "#s`onclick=top.ran=1"}},
            {"a", {"name", "s\fonclick=top.ran=1"}},
            {"a", {"name", "u\fonclick=top.ran=1"}},
            {"a", {"name", "p2\"onmouseover=top.ran=1"}},
            {"img", {"name", "n\fonerror=top.ran=1"}},
            {"td", {"colspan", "2\"onclick=\"top.ran=1"}},
            {"td", {"align", "x\fonclick=top.ran=1"}},
            {"meta", {"content", "text/html; charset=utf-8\"onload=\"top.ran=1"}},
        };
        // Each value holds a form feed, a quote or a backtick that would end it early if written
        // unescaped. Finding the value whole shows no handler attribute was split off.
        for (const auto& [tag, attribute] : expected)
            EXPECT_TRUE(has(tags, tag, attribute[0], attribute[1])) << "<" << tag << " " << attribute[0] << ">";
        // Picture sources are compared only when pictures stay separate files; in the one-file
        // mode the img src is not checked here.
        if (!mode.singleFile) {
            for (const char* src : {"#p\"onerror=top.ran=1'", "x\fonerror=top.ran=1", "./javascript:top.ran=1"})
                EXPECT_TRUE(has(tags, "img", "src", src)) << src;
        }
        // Ordinary values keep their bytes; code links keep their text, not their link.
        for (const char* kept :
             {"<A href=http://example.com/?a=1&amp;b=2>", "<A href=mailto:someone@example.com>", "<A href=#note1>",
              "<A href=HTTPS://EXAMPLE.COM/>", "<A href=chapter2.htm>", "<A href=ftp://example.com/f>"})
            EXPECT_NE(bytes.find(kept), std::string::npos) << kept;
        // A code link is written as a bare <A> with its text k1 to k6 inside a blue FONT: the text
        // stays and the href is gone.
        for (const char* text : {">k1<", ">k2<", ">k3<", ">k4<", ">k5<", ">k6<"})
            EXPECT_NE(bytes.find(std::string("<A><FONT color=blue") + text), std::string::npos) << text;
        // The log lists each refused link on a line that starts with "a " and ends in CR LF, with
        // the link as the book wrote it.
        const std::string log = readFile(host.outputFolder + mode.nameFile + ".log");
        for (const char* logged : {"a javascript:top.ran=1\r\n", "a &#106;ava&#x73;cript&#58;top.ran=1\r\n",
                                   "a 'vbscript:top.ran=1'\r\n", "a DATA:text/html;base64,PHNjcmlwdD4=\r\n"})
            EXPECT_NE(log.find(logged), std::string::npos) << logged;
        // Only the frameset layout writes the _I and _C files.
        if (mode.contentsLayout == 3) {
            // The frameset and the contents reach their files by names that are no scheme.
            const std::vector<Tag> frameset = tagsOf(host.outputFolder + "javascript:top.ran=1_I.HTM");
            // A leading ./ makes each frame source a relative path, which schemeView does not read
            // as javascript:.
            EXPECT_TRUE(has(frameset, "frame", "src", "./javascript:top.ran=1_C.HTM"));
            EXPECT_TRUE(has(frameset, "frame", "src", "./javascript:top.ran=1.htm"));
            const std::vector<Tag> contents = tagsOf(host.outputFolder + "javascript:top.ran=1_C.HTM");
            // The contents link carries the page name and the whole anchor value, form feed
            // included.
            EXPECT_TRUE(has(contents, "a", "href", "./javascript:top.ran=1.htm#u\fonclick=top.ran=1"));
        }
    }
}

// The same book's page and one file in headless Chromium: no handler of the book runs (a picture that
// fails to load fires its error handler at once), no element has an event attribute, and no link
// leads to script, as the browser itself parses them.
const char* const kChromium = "/usr/bin/chromium";
// Loads the page in an iframe and lists each attribute whose name starts with on, and each link
// whose resolved protocol is javascript, vbscript or data. After 500 ms it writes the result as
// JSON into the pre. A book handler running top.ran=1 would set ran on this outer window.
const char* const kWrapper = R"(<html><body><iframe id="f" src="PAGE"></iframe><pre id="result"></pre>
<script>
document.getElementById('f').onload = function () {
  var d = this.contentDocument, found = [];
  d.querySelectorAll('*').forEach(function (e) {
    for (var i = 0; i < e.attributes.length; ++i)
      if (/^on/i.test(e.attributes[i].name)) found.push(e.tagName + ' ' + e.attributes[i].name);
  });
  d.querySelectorAll('a[href]').forEach(function (a) {
    if (/^(javascript|vbscript|data):$/.test(a.protocol)) found.push('link ' + a.href);
  });
  setTimeout(function () {
    document.getElementById('result').textContent = JSON.stringify({ran: window.ran || 0, found: found,
        links: d.querySelectorAll('a[href]').length});
  }, 500);
};
</script></body></html>
)";

// Skipped when Chromium is not installed at that path.
TEST_F(PageMarkup, NoScriptRunsInABrowser) {
    if (!fs::exists(kChromium)) GTEST_SKIP() << "no " << kChromium << " (Debian package chromium)";
    // Each pass converts afresh into out/ with layout 1, so the page is always book.htm, from the
    // nameFile that SetUp gave.
    for (const bool single : {false, true}) {
        SCOPED_TRACE(single ? "one file" : "page and pictures");
        host.runOptions.lSingleFile = single;
        host.runOptions.nContentsLayout = 1;
        convert();
        std::string wrapper = kWrapper;
        // PAGE is four characters long. The wrapper sits in out/ beside book.htm, so the iframe
        // source is relative.
        wrapper.replace(wrapper.find("PAGE"), 4, "book.htm");
        dir.write("out/wrap.html", wrapper);
        const std::string dom = output(
            std::string(kChromium) +
            " --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking"
            " --disable-component-update --disable-sync --user-data-dir='" +
            dir.path("profile") + "' --allow-file-access-from-files --virtual-time-budget=10000 --dump-dom 'file://" +
            dir.path("out/wrap.html") + "' 2>/dev/null");
        const size_t begin = dom.find("<pre id=\"result\">");
        const size_t end = dom.find("</pre>", begin);
        ASSERT_TRUE(begin != std::string::npos && end != std::string::npos) << dom;
        // 17 is the length of <pre id="result">, so result holds only the JSON text.
        const std::string result = dom.substr(begin + 17, end - begin - 17);
        // JSON.stringify keeps the key order ran, found, links, so a clean run prints ran 0
        // followed at once by an empty found list.
        EXPECT_NE(result.find("\"ran\":0,\"found\":[]"), std::string::npos) << result;
        // Seeing links shows that the wrapper's script ran to its end.
        EXPECT_NE(result.find("\"links\":"), std::string::npos) << result;
    }
}

} // namespace
