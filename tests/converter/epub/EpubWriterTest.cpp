// A small book end to end: the package, its metadata, links resolved across chapters, notes and their
// way back, ids, escaping, dropped pictures and links; the output name's safety; the same bytes twice.

#include "EpubTestSupport.h"
#include "HeapCount.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace fs = std::filesystem;
using epubtest::entry;
using epubtest::readEpub;

namespace {

const char* const kPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";

// Converts UTF-8 to Windows-1251 in a single iconv call. The output buffer is as long as the
// input, which is enough here because no character in the fixture takes more bytes in Windows-1251
// than in UTF-8: a Cyrillic letter shrinks from two bytes to one and ASCII stays one. The
// unwritten tail, outLeft bytes long, is cut off before returning.
std::string toWindows1251(const std::string& utf8) {
    iconv_t cd = iconv_open("WINDOWS-1251", "UTF-8");
    std::string out(utf8.size(), '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* o = out.data();
    size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// Builds the fixture that the writer tests convert, encoded as Windows-1251 to match its own
// declaration, so the writer has to decode it. It packs full metadata, a footnote, a forward link,
// a javascript: link, duplicate and malformed ids, a binary that is not a picture, and a table
// into two chapters and a notes body. Tests compare the book file against a fresh call, so the
// function must return the same bytes each time.
std::string fixtureBook() {
    return toWindows1251(
        std::string("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
                    "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" "
                    "xmlns:l=\"http://www.w3.org/1999/xlink\">\n"
                    "<description><title-info><genre>sf</genre><genre>prose</genre>\n"
                    "<author><first-name>Иван</first-name><last-name>Петров</last-name></author>\n"
                    "<book-title>Книга &amp; тест</book-title>\n"
                    "<annotation><p>Первая строка.</p><p>Вторая.</p></annotation>\n"
                    "<date value=\"2001-02-03\">2001</date>\n"
                    "<coverpage><image l:href=\"#cover.png\"/></coverpage>\n"
                    "<translator><first-name>Anna</first-name><last-name>Smith</last-name></translator>\n"
                    "<sequence name=\"Серия Один\" number=\"2\"/>\n"
                    "</title-info><document-info><id>doc-42</id></document-info>\n"
                    "<publish-info><publisher>Изд</publisher><isbn>978-5-17-000000-1</isbn></publish-info>\n"
                    "</description>\n"
                    "<body><title><p>Книга</p></title>\n"
                    "<section id=\"ch1\"><title><p>Глава 1</p></title>\n"
                    "<p>Текст&nbsp;со сноской<a l:href=\"#n1\" type=\"note\">[1]</a> и <a l:href=\"#later\">ссылкой "
                    "вперёд</a>, <a l:href=\"javascript:alert(1)\">код</a>, 1 &lt; 2.</p>\n"
                    "<p id=\"dup\">Один</p><p id=\"dup\">Два</p><p id=\"bad id:x\">Три</p>\n"
                    "<image l:href=\"#text.txt\"/><image l:href=\"#cover.png\" alt=\"Обложка &quot;1&quot;\"/>\n"
                    "</section>\n"
                    "<section><title><p>Глава 2</p></title><p id=\"later\">Цель</p>\n"
                    "<table><tr><th colspan=\"2\" align=\"center\">Шапка</th></tr><tr><td>а</td><td>б</td></tr>"
                    "</table>\n</section></body>\n"
                    "<body name=\"notes\"><title><p>Примечания</p></title>\n"
                    "<section id=\"n1\"><title><p>1</p></title><p>Сноска.</p></section></body>\n"
                    "<binary id=\"cover.png\" content-type=\"image/png\">") +
        kPng +
        "</binary>\n<binary id=\"text.txt\" content-type=\"image/jpeg\">aGVsbG8gd29ybGQ=</binary>\n"
        "</FictionBook>\n");
}

// Each test gets its own temporary folder. SetUp writes the fixture there as book.fb2 and names
// book.epub beside it as the output. convert runs writeEpub on that pair with the shared host, and
// files lists what the folder holds afterwards.
class EpubWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        epubtest::useConverterTexts();
        ::unsetenv("SOURCE_DATE_EPOCH");
        // The same path is handed to writeEpub twice by convert, and the hard-link test relies on
        // book naming the file that must survive.
        book = dir.write("book.fb2", fixtureBook());
        result = dir.path("book.epub");
    }
    bool convert(const EpubOptions& options = {}) { return writeEpub(host, options, book, book, result); }
    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.folder())) names.insert(e.path().filename().string());
        return names;
    }

    testsupport::TempDir dir;
    testsupport::RecordingPresenter presenter;
    epubtest::Host host;
    std::string book, result;
};

// One EPUB is checked in depth: its entry order, metadata, link rewriting, escaping, ids, style
// sheet, navigation and log.
TEST_F(EpubWriterTest, ThePackageHoldsTheBookWithItsLinksResolved) {
    ASSERT_TRUE(convert(EpubOptions{false, true}));
    const std::vector<epubtest::Entry> entries = readEpub(result);
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    // The mimetype entry must come first. c0002 holds Глава 1, c0003 holds the target of the
    // forward link and c0004 holds the notes. There is one picture file: the cover and the inline
    // image share it, and text.txt is dropped.
    const std::vector<std::string> expected{"mimetype",          "META-INF/container.xml", "OEBPS/content.opf",
                                            "OEBPS/nav.xhtml",   "OEBPS/toc.ncx",          "OEBPS/style.css",
                                            "OEBPS/cover.xhtml", "OEBPS/c0001.xhtml",      "OEBPS/c0002.xhtml",
                                            "OEBPS/c0003.xhtml", "OEBPS/c0004.xhtml",      "OEBPS/img0001.png"};
    ASSERT_EQ(names, expected);
    // The mimetype entry must be stored uncompressed, with its exact media type as content, as the
    // EPUB container rule asks.
    EXPECT_TRUE(entries[0].stored);
    EXPECT_EQ(entries[0].bytes, "application/epub+zip");

    const std::string opf = entry(entries, "OEBPS/content.opf");
    // The ISBN loses its hyphens, so 978-5-17-000000-1 becomes urn:isbn:9785170000001. The book
    // gives no language, so "und" is used. The two annotation paragraphs are joined by a newline.
    for (const char* part : {
             "<dc:identifier id=\"book-id\">doc-42</dc:identifier>",
             "<dc:title>Книга &amp; тест</dc:title>",
             "<dc:language>und</dc:language>",
             "<dc:creator id=\"author-1\">Иван Петров</dc:creator>",
             "<meta refines=\"#author-1\" property=\"file-as\">Петров, Иван</meta>",
             "<dc:contributor id=\"translator-1\">Anna Smith</dc:contributor>",
             "<meta refines=\"#translator-1\" property=\"role\" scheme=\"marc:relators\">trl</meta>",
             "<dc:date>2001-02-03</dc:date>",
             "<dc:publisher>Изд</dc:publisher>",
             "<dc:identifier id=\"isbn\">urn:isbn:9785170000001</dc:identifier>",
             "<dc:description>Первая строка.\nВторая.</dc:description>",
             "<dc:subject>sf</dc:subject>\n<dc:subject>prose</dc:subject>",
             "<meta property=\"belongs-to-collection\" id=\"series\">Серия Один</meta>",
             "<meta refines=\"#series\" property=\"group-position\">2</meta>",
             "<meta name=\"calibre:series\" content=\"Серия Один\"/>",
             "href=\"img0001.png\" media-type=\"image/png\" properties=\"cover-image\"",
         })
        EXPECT_NE(opf.find(part), std::string::npos) << part;

    const std::string first = entry(entries, "OEBPS/c0002.xhtml");
    // The note link gains id ref-n1 so the footnote can point back to it. The forward link is
    // resolved to c0003. The javascript: link keeps only its text, "код". &nbsp; becomes the raw
    // UTF-8 bytes C2 A0. The second "dup" becomes dup_2, and "bad id:x" becomes bad_id_x.
    for (const char* part :
         {"<a href=\"c0004.xhtml#n1\" epub:type=\"noteref\" role=\"doc-noteref\" id=\"ref-n1\">[1]</a>",
          "<a href=\"c0003.xhtml#later\">ссылкой вперёд</a>", ", код, 1 &lt; 2.", "Текст\xC2\xA0со",
          "<p id=\"dup\">Один</p><p id=\"dup_2\">Два</p>", "<p id=\"bad_id_x\">Три</p>",
          "<div class=\"image\"><img src=\"img0001.png\" alt=\"Обложка &quot;1&quot;\"/></div>", "xml:lang=\"und\""})
        EXPECT_NE(first.find(part), std::string::npos) << part;
    EXPECT_EQ(first.find("javascript"), std::string::npos);
    EXPECT_EQ(first.find("text.txt"), std::string::npos);
    EXPECT_EQ(first.find("&nbsp;"), std::string::npos);
    // The table cell's align="center" becomes a class, while colspan passes through unchanged.
    EXPECT_NE(entry(entries, "OEBPS/c0003.xhtml").find("<th colspan=\"2\" class=\"align-center\">Шапка</th>"),
              std::string::npos);
    const std::string notes = entry(entries, "OEBPS/c0004.xhtml");
    // The footnote's title links back to the ref-n1 anchor in the chapter that cited it.
    EXPECT_NE(notes.find("<aside epub:type=\"footnote\" role=\"doc-footnote\" id=\"n1\"><p class=\"note-title\"><a "
                         "href=\"c0002.xhtml#ref-n1\">1</a></p>"),
              std::string::npos);
    // The style sheet sets no colour of its own and follows the reader's scheme: light text on dark in a
    // dark one (without color-scheme a browser keeps black on white).
    const std::string css = entry(entries, "OEBPS/style.css");
    EXPECT_NE(css.find(":root { color-scheme: light dark; }"), std::string::npos);
    // The character before the property must be "{", ";" or whitespace, so "border-color:" does
    // not match (it is preceded by "-"). "color-scheme:" does not match either, because a "-"
    // follows "color" where the pattern wants optional space and then ":".
    EXPECT_FALSE(std::regex_search(css, std::regex("[{;\\s](color|background(-color)?)\\s*:"))) << css;
    const std::string nav = entry(entries, "OEBPS/nav.xhtml");
    EXPECT_NE(nav.find("<nav epub:type=\"toc\" role=\"doc-toc\" id=\"toc\">"), std::string::npos);
    EXPECT_NE(nav.find("<a href=\"c0002.xhtml#toc-2\">Глава 1</a>"), std::string::npos);
    EXPECT_NE(nav.find("<a href=\"c0004.xhtml#toc-4\">Примечания</a>"), std::string::npos);

    // Every id of every document is unique in it.
    for (const auto& e : entries) {
        std::set<std::string> ids;
        // The leading space keeps names that merely end in "id" from matching. A failed insert
        // into the set means the same id appeared twice in one entry.
        const std::regex idPattern(" id=\"([^\"]*)\"");
        for (auto it = std::sregex_iterator(e.bytes.begin(), e.bytes.end(), idPattern); it != std::sregex_iterator();
             ++it)
            EXPECT_TRUE(ids.insert((*it)[1]).second) << e.name << ": " << (*it)[1];
    }
    // The log is written beside the book under the book's name with a .log extension. It records
    // why each item was left out.
    std::ifstream log(dir.path("book.log"));
    const std::string logText((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(logText.find("binary text.txt: not a picture"), std::string::npos) << logText;
    EXPECT_NE(logText.find("link javascript:alert(1): left out"), std::string::npos) << logText;
    // The progress the host last saw must have reached its total.
    EXPECT_EQ(host.lastDone, host.lastTotal);
}

// What the package tells a reader about access: visual only with pictures, alternativeText only where every
// picture shown has one, a hazard unknown where a GIF may flash, and no conformance claimed.
TEST_F(EpubWriterTest, TheAccessibilityMetadataSaysWhatHolds) {
    const std::string gif = "R0lGODlhAQABAIAAAP///wAAACwAAAAAAQABAAACAkQBADs=";
    // Builds a minimal UTF-8 book holding the given section markup, with an optional binary placed
    // after the body.
    const auto book = [](const std::string& text, const std::string& binary = {}) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><FictionBook xmlns:l=\"http://www.w3.org/1999/xlink\">"
               "<body><section><title><p>T</p></title>" +
               text + "</section></body>" + binary + "</FictionBook>";
    };
    // The binary carries id "p" and no content-type attribute.
    const auto picture = [](const std::string& bytes) { return "<binary id=\"p\">" + bytes + "</binary>"; };
    const std::string visual = "<meta property=\"schema:accessMode\">visual</meta>";
    const std::string textual = "<meta property=\"schema:accessModeSufficient\">textual</meta>";
    const std::string both = "<meta property=\"schema:accessModeSufficient\">textual,visual</meta>";
    const std::string alternative = "<meta property=\"schema:accessibilityFeature\">alternativeText</meta>";
    const std::string noHazard = "<meta property=\"schema:accessibilityHazard\">none</meta>";
    const std::string unknownHazard = "<meta property=\"schema:accessibilityHazard\">unknown</meta>";
    struct Case {
        const char* what;
        std::string book;
        std::vector<std::string> present, absent;
    };
    // Alt text of a single space counts as no alt, and so does a title without alt. That is why
    // the fourth case expects "textual,visual" and no alternativeText. A link to a missing binary
    // shows no picture, so the book stays textual only.
    const std::vector<Case> cases{
        {"the fixture: a cover and a picture with alt",
         fixtureBook(),
         {visual, textual, alternative, noHazard},
         {both, unknownHazard}},
        {"no picture", book("<p>x</p>"), {textual, noHazard}, {visual, both, alternative}},
        {"a link to a picture the book lacks", book("<image l:href=\"#p\"/>"), {textual}, {visual, alternative}},
        {"a picture shown once with alt, once without",
         book("<image l:href=\"#p\" title=\"A map\"/><image l:href=\"#p\" alt=\" \"/>", picture(kPng)),
         {visual, both, noHazard},
         {textual, alternative}},
        {"a GIF with alt",
         book("<image l:href=\"#p\" alt=\"A map\"/>", picture(gif)),
         {visual, textual, alternative, unknownHazard},
         {noHazard}},
    };
    // Each case overwrites book.fb2 and the same output, so only the current book is ever
    // measured.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("book.fb2", c.book);
        ASSERT_TRUE(convert(EpubOptions{true, false}));
        const std::string opf = entry(readEpub(result), "OEBPS/content.opf");
        for (const std::string& part : c.present) EXPECT_NE(opf.find(part), std::string::npos) << part;
        for (const std::string& part : c.absent) EXPECT_EQ(opf.find(part), std::string::npos) << part;
        // These features and the summary are expected whatever the book holds, pictures or not.
        for (const char* feature :
             {"tableOfContents", "readingOrder", "structuralNavigation", "displayTransformability"})
            EXPECT_NE(opf.find(std::string("\"schema:accessibilityFeature\">") + feature + "<"), std::string::npos)
                << feature;
        EXPECT_NE(opf.find("<meta property=\"schema:accessibilitySummary\" xml:lang=\"en\">The text"),
                  std::string::npos);
        EXPECT_EQ(opf.find("conformsTo"), std::string::npos);
    }
}

TEST_F(EpubWriterTest, TheSameBookGivesTheSameBytes) {
    struct utimbuf times {
        1000000000, 1000000000
    };
    // Sets the book's access and modification times to 1000000000 seconds after the epoch, which
    // is 2001-09-09T01:46:40Z. With SOURCE_DATE_EPOCH unset, that time appears in content.opf.
    ASSERT_EQ(::utime(book.c_str(), &times), 0);
    ASSERT_TRUE(convert());
    const std::string once = testsupport::readFile(result);
    // A second run, with other options, must yield byte-identical output, so nothing in the
    // package may depend on the moment of conversion.
    ASSERT_TRUE(convert(EpubOptions{true, false}));
    EXPECT_EQ(testsupport::readFile(result), once);
    EXPECT_NE(entry(readEpub(result), "OEBPS/content.opf").find("2001-09-09T01:46:40Z"), std::string::npos);

    ::setenv("SOURCE_DATE_EPOCH", "86400", 1);
    // With SOURCE_DATE_EPOCH set to 86400, exactly one day, the stamp becomes
    // 1970-01-02T00:00:00Z, overriding the file's own time.
    ASSERT_TRUE(convert(EpubOptions{true, false}));
    ::unsetenv("SOURCE_DATE_EPOCH");
    EXPECT_NE(entry(readEpub(result), "OEBPS/content.opf").find("1970-01-02T00:00:00Z"), std::string::npos);
}

TEST_F(EpubWriterTest, TheOutputNeverReplacesTheBookNorFollowsALink) {
    // A hard link of the book at the output name: refused, the book as it was.
    ASSERT_EQ(::link(book.c_str(), result.c_str()), 0);
    EXPECT_FALSE(convert(EpubOptions{true, false}));
    EXPECT_EQ(testsupport::readFile(book), fixtureBook());
    ASSERT_FALSE(presenter.texts().empty());
    // The refusal must be reported to the user, and the message must name the output path.
    EXPECT_NE(presenter.texts().back().find(result), std::string::npos);
    ::unlink(result.c_str());

    // A link at the output name is replaced by the EPUB; the file it led to is untouched.
    const std::string other = dir.write("other.txt", "keep me");
    // The output name now points through a symbolic link to other.txt.
    ASSERT_EQ(::symlink(other.c_str(), result.c_str()), 0);
    ASSERT_TRUE(convert(EpubOptions{true, false}));
    struct stat st {};
    // lstat inspects the name itself rather than its target, so a regular file here proves the
    // link was replaced instead of followed.
    ASSERT_EQ(::lstat(result.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(testsupport::readFile(other), "keep me");

    // An existing EPUB is kept when the user says no.
    presenter.answer(platform::MessageButton::No);
    const std::string before = testsupport::readFile(result);
    EXPECT_FALSE(convert());
    EXPECT_EQ(testsupport::readFile(result), before);
}

// Tags that do not match are mended (EpubRecoveryTest); a stop is no success.
TEST_F(EpubWriterTest, AStopLeavesNoEpub) {
    dir.write("book.fb2", fixtureBook());
    // With the host asking to stop, conversion must fail and leave neither the EPUB, a log, nor
    // any partial file in the folder.
    host.stop = true;
    EXPECT_FALSE(convert());
    EXPECT_EQ(files(), std::set<std::string>{"book.fb2"});
}

// A book of one 24 MiB paragraph and a 16 MiB picture: the heap grows by a few pieces, not by the book.
TEST_F(EpubWriterTest, MemoryStaysBoundedWhateverTheLengthOfATextOrPicture) {
    std::string words;
    // Each piece "слово &amp; " is 17 bytes: 10 for the Cyrillic word, 5 for the entity and 2
    // spaces. A block of 1000 pieces is 17000 bytes, repeated until the text passes 24 MiB.
    for (int i = 0; i < 1000; ++i) words += "слово &amp; ";
    std::string text;
    while (text.size() < (size_t(24) << 20)) text += words;
    // The run of 16 MiB of 'A' characters is base64, which decodes to about 12 MiB, three bytes
    // per four characters. That is why the check on the picture entry uses 12 MiB.
    const std::string picture = std::string(kPng) + std::string(size_t(16) << 20, 'A');
    dir.write("book.fb2", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><FictionBook><body><section><p>" + text +
                              "</p><image l:href=\"#p.png\"/></section></body><binary id=\"p.png\">" + picture +
                              "</binary></FictionBook>");
    // The test's own copy of the text is released before the baseline is taken, so only the
    // converter's allocations count toward the peak.
    text.clear();
    text.shrink_to_fit();
    const size_t before = heapcount::inUse();
    heapcount::resetPeak();
    ASSERT_TRUE(convert());
    // The peak may exceed the starting heap by less than 8 MiB, a third of the text alone. Reading
    // the whole paragraph or the whole picture into memory would break this bound.
    EXPECT_LT(heapcount::peak() - before, size_t(8) << 20) << "bytes of heap";
    const std::vector<epubtest::Entry> entries = readEpub(result);
    // The chapter ends up larger than 24 MiB because the entities stay escaped and markup is added
    // around the text.
    EXPECT_GT(entry(entries, "OEBPS/c0001.xhtml").size(), size_t(24) << 20);
    EXPECT_GT(entry(entries, "OEBPS/img0001.png").size(), size_t(12) << 20);
}

} // namespace
