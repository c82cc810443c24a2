// Broken books made into EPUBs: tags that cross, stray or never close, a "<" in the text, undefined
// entities, a wrong encoding declaration, text directly in a table row, a binary inside a body. Each
// gives an EPUB that keeps the rules of EpubCheck.h (every XHTML well-formed by libxml2), with every word
// of the book's text and a log that says what was mended. An empty or non-text file gives one message and
// no EPUB.

#include "EpubCheck.h"
#include "EpubTestSupport.h"
#include "converter/hostile/HostileBooks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace fs = std::filesystem;

namespace {

// The encoding argument is only written into the XML declaration and the body's bytes are used as
// given, so a case can declare one encoding and supply text in another.
std::string book(const std::string& body, const std::string& encoding = "UTF-8") {
    return "<?xml version=\"1.0\" encoding=\"" + encoding +
           "\"?>\n<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" "
           "xmlns:l=\"http://www.w3.org/1999/xlink\">\n<description><title-info><book-title>Broken</book-title>"
           "<lang>en</lang></title-info></description>\n<body>" +
           body + "</body>\n</FictionBook>\n";
}

// what labels the case in SCOPED_TRACE and bytes is the whole file written to disk. An empty
// logLines list checks only the EPUB and its words.
struct BrokenBook {
    const char* what;
    std::string bytes;
    std::string text;                  // the words the EPUB's chapters hold, joined without blanks
    std::vector<std::string> logLines; // lines of NAME.log, each as a part of one line
};

// Words are glued without separators, so "one two" and "onetwo" compare equal. Word breaks that
// the EPUB gains or loses at inline tags therefore never fail a case.
std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += word;
    return text;
}

// The expected text goes through addWords, the same splitting and reference decoding applied to
// the EPUB's chapters. A case can therefore write its expectation as markup, e.g. "&lt;3", and
// compare like with like.
std::string wordsOf(const std::string& text) {
    std::vector<std::string> words;
    epubtest::addWords(text, words);
    return joined(words);
}

// Built once on first call and held in statics, so the returned reference stays valid for the
// whole test run.
const std::vector<BrokenBook>& brokenBooks() {
    // "Привет мир" in windows-1251 and in KOI8-R.
    static const std::string windows1251 = "\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0 \xF1\xEB\xEE\xE2\xEE";
    static const std::string koi8 = "\xF0\xD2\xC9\xD7\xC5\xD4 \xCD\xC9\xD2 \xD3\xCC\xCF\xD7\xCF";
    // "a book cut short" and the KOI8-R case have no namespace and no closing tags or declaration.
    // In "text after the root" only "one" is expected, so nothing after the root may reach the
    // chapters.
    static const std::vector<BrokenBook> books = {
        {"crossing tags",
         book("<section><p>one <strong>two <emphasis>three</strong> four</emphasis> five</p></section>"),
         wordsOf("one two three four five"),
         {"tags: <emphasis> closed by </strong>", "tags: </emphasis> closes no open element, dropped"}},
        {"a closing tag of an element further up",
         book("<section><p>one<emphasis>two<strong>three</p><p>four</p></section><section><p>five</p></section>"),
         wordsOf("one two three four five"),
         {"tags: <strong> closed by </p>", "tags: <emphasis> closed by </p>"}},
        {"a stray closing tag",
         book("<section><p>one</q> two</p></section></table><p>three</p>"),
         wordsOf("one two three"),
         {"tags: </q> closes no open element, dropped", "tags: </table> closes no open element, dropped"}},
        {"a book cut short",
         "<?xml version=\"1.0\"?><FictionBook><body><section><title><p>Head</p></title><p>one <emphasis>two "
         "three",
         wordsOf("Head one two three"),
         {"tags: <emphasis> still open at the end, closed", "tags: <FictionBook> still open at the end, closed"}},
        {"text after the root",
         book("<section><p>one</p></section>") + "trailing </body> words <p>after</p>",
         wordsOf("one"),
         {"tags: </body> closes no open element, dropped"}},
        {"a \"<\" that begins no tag",
         book("<section><p>1 < 2 and 3 > 2, <3 and <></p></section>"),
         wordsOf("1 &lt; 2 and 3 &gt; 2, &lt;3 and &lt;&gt;"),
         {"tags: a \"<\" that begins no tag, kept as text"}},
        {"undefined entities",
         book("<section><p id=\"x&foo;\">one &foo; two &bar three &#xZZ; &; &amp;</p></section>"),
         wordsOf("one &amp;foo; two &amp;bar three &amp;#xZZ; &amp;; &amp;"),
         {}},
        {"text directly in a table and its rows",
         book("<section><table>loose<tr>row<td>cell</td> <emphasis>tail</emphasis> end<th>head</th></tr></table>"
              "<p>after</p></section>"),
         wordsOf("loose row cell tail end head after"),
         {"text directly in a table row: kept in a cell of its own"}},
        {"a binary inside a body",
         book("<section><p>one</p><binary id=\"b.png\" content-type=\"image/png\">QUJDREVG<binary>R0hJ</binary>"
              "</binary><p>two <binary id=\"c\">S0xN</binary>three</p></section>"),
         wordsOf("one two three"),
         {"binary b.png inside a body: left out of the text", "binary c inside a body: left out of the text"}},
        {"UTF-8 declared as windows-1251",
         book("<section><p>Привет мир слово</p></section>", "windows-1251"),
         wordsOf("Привет мир слово"),
         {"encoding windows-1251 declared, but the text is UTF-8: read as UTF-8"}},
        {"windows-1251 declared as UTF-8",
         book("<section><p>" + windows1251 + "</p><p>" + windows1251 + "</p></section>"),
         wordsOf("Привет мир слово Привет мир слово"),
         {"encoding UTF-8 declared, but the text is windows-1251: read as windows-1251"}},
        {"KOI8-R declared as nothing",
         "<FictionBook><body><section><p>" + koi8 + "</p><p>" + koi8 + "</p></section></body></FictionBook>",
         wordsOf("Привет мир слово Привет мир слово"),
         {"encoding UTF-8 (none declared) declared, but the text is KOI8-R: read as KOI8-R"}},
    };
    // Returning a reference to the static vector avoids copying the cases for each test.
    return books;
}

// Each TEST_F gets a fresh temporary directory, presenter and host.
class EpubRecoveryTest : public ::testing::Test {
protected:
    // The converter's texts must be loaded before any conversion and before GetLangToken is
    // compared. useConverterTexts loads them only on its first call, so calling it for every test
    // is cheap.
    void SetUp() override { epubtest::useConverterTexts(); }

    testsupport::TempDir dir;
    testsupport::RecordingPresenter presenter;
    epubtest::Host host;
};

TEST_F(EpubRecoveryTest, EveryBrokenBookGivesAValidEpubWithEveryWordAndTheMendsLogged) {
    for (const BrokenBook& broken : brokenBooks()) {
        SCOPED_TRACE(broken.what);
        // Every case writes to the same book.fb2 and book.epub, so each overwrites the files of
        // the case before it.
        const std::string source = dir.write("book.fb2", broken.bytes);
        const std::string result = dir.path("book.epub");
        // Messages from the previous case are dropped, so none carry over into this one.
        presenter.boxes.clear();
        // The second option is true only in this test, and it is the only test that reads book.log
        // next to the EPUB.
        ASSERT_TRUE(writeEpub(host, EpubOptions{true, true}, source, source, result));
        const std::string epub = testsupport::readFile(result);
        EXPECT_EQ(epubcheck::faults(epub), "");
        EXPECT_EQ(joined(epubtest::epubWords(epubtest::readEpub(result))), broken.text);
        const std::string log = testsupport::readFile(dir.path("book.log"));
        // Each expected line only has to appear somewhere in the log. Order and extra lines don't
        // matter, and the whole log is printed on failure.
        for (const std::string& line : broken.logLines) EXPECT_NE(log.find(line), std::string::npos) << log;
        // Both passes took the same decisions: the same bytes again.
        ASSERT_TRUE(writeEpub(host, EpubOptions{true, true}, source, source, result));
        EXPECT_EQ(testsupport::readFile(result), epub);
    }
}

// Both kinds of file must fail before any EPUB is written, with exactly one message.
TEST_F(EpubRecoveryTest, AnEmptyOrNonTextFileGivesOneMessageAndNoEpub) {
    // The length counts in the file initialisers are needed because the bytes hold NUL characters.
    // Without them the string would stop at the first NUL. The last file is "<?xml" with a NUL
    // after each character.
    const struct {
        std::string bytes;
        const char* token; // empty; no text
    } files[] = {
        {"", "400042"},
        {" \r\n\t\n", "400042"},
        {std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), "400043"},
        {std::string("<\0?\0x\0m\0l\0", 10), "400043"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.token);
        const std::string source = dir.write("book.fb2", file.bytes);
        presenter.boxes.clear();
        EXPECT_FALSE(writeEpub(host, EpubOptions{true, false}, source, source, dir.path("book.epub")));
        // Exactly one message: a second message would mean the failure was reported twice or other
        // text was shown.
        ASSERT_EQ(presenter.texts().size(), 1u);
        // The message must be the token's text as GetLangToken gives it for this source path, so
        // the check follows the loaded language.
        EXPECT_EQ(presenter.texts()[0], GetLangToken(file.token, source));
        // A failed conversion must leave no partial EPUB at the result path.
        EXPECT_FALSE(fs::exists(dir.path("book.epub")));
    }
}

// The hostile books of the HTML tests: each an EPUB that keeps the rules, and nothing of a book becomes
// script: no script element, no event attribute, no link with a scheme that runs code.
TEST_F(EpubRecoveryTest, HostileBooksGiveValidEpubsWithoutScript) {
    // Case-insensitive match on three patterns: any "<script" opening; an attribute named "on"
    // plus letters after whitespace and before "="; or an href or src whose value starts, after
    // blanks, with the javascript, vbscript or data scheme. Escaped text such as "&lt;script" does
    // not match.
    const std::regex script("<script|\\son[a-z]+\\s*=|(href|src)=\"\\s*(javascript|vbscript|data):", std::regex::icase);
    // The cases cover content that looks like script, very deep nesting, very many attributes, a 4
    // MiB tag, and 70000 random bytes from a fixed seed inside a binary.
    const struct {
        const char* what;
        std::string bytes;
    } books[] = {
        {"hostile values", hostile::kHostileValues},
        {"script as text",
         hostile::book("<p>&lt;script&gt;top.ran=1&lt;/script&gt; <![CDATA[<script>x</script>]]></p>")},
        {"sections 5000 deep", hostile::nestedSections(5000)},
        {"20000 attributes", hostile::manyAttributes(20000)},
        {"a tag of 4 MiB", hostile::hugeTag(size_t(4) << 20)},
        {"a binary of random bytes", hostile::bookWithBinary("p", hostile::randomBytes(70000, 7))},
    };
    for (const auto& book : books) {
        SCOPED_TRACE(book.what);
        const std::string source = dir.write("book.fb2", book.bytes);
        const std::string result = dir.path("book.epub");
        ASSERT_TRUE(writeEpub(host, EpubOptions{true, false}, source, source, result));
        std::vector<epubcheck::ZipEntry> entries;
        // faults fills entries while it checks, so the scan below reads the zip as the checker
        // parsed it and not through libzip.
        EXPECT_EQ(epubcheck::faults(testsupport::readFile(result), &entries), "");
        for (const epubcheck::ZipEntry& entry : entries) {
            // Only XHTML documents are scanned. Other entries such as the package document or the
            // NCX are not searched for script.
            if (fs::path(entry.name).extension() != ".xhtml") continue;
            EXPECT_FALSE(std::regex_search(entry.bytes, script)) << entry.name;
        }
    }
}

} // namespace
