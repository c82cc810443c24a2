// The small helpers of the translator, one table each: the Base64 decoder, DELFIRSTEND, the epigraph
// indent field and a book's values in the page's attributes.

#include "EngineTestSupport.h"

#include "engine/AttributeValue.h"
#include "engine/Base64.h"
#include "engine/TextHelpers.h"
#include "support/RecordingHost.h"
#include "support/TempDir.h"
#include "textfile/TextFile.h"

using namespace enginetest;

namespace {

TEST(DECODEBASE64, DecodesTheStandardAlphabetAndSkipsEverythingElse) {
    struct Row {
        std::string text;
        std::string bytes;
        int groups; // event passes: one per group of up to 8 characters taken
    };
    const Row rows[] = {
        {"QUJD", "ABC", 1},
        {"QUI=", "AB", 1},
        {"QQ==", "A", 1},
        {"Q\r\nUJD", "ABC", 1},
        {"QUJ\r\nD", "ABC", 1},
        {"QUJDREVG", "ABCDEF", 1},
        {"QUJDREVGR0g=", "ABCDEFGH", 2},
        {"QUJDREVGR0hJ\nSktM", "ABCDEFGHIJKL", 2}, // a whole group at once, then one with a line end in it
        {"QUJDREV*GRw==", "ABCDEFG", 2},           // a character outside the alphabet as the eighth
        {"QUJDREV", "ABCDE", 1},                   // a last group of 7 characters: 5 bytes
        {"Q", "", 1},                              // of 1 character: nothing
        {"QU=JD", "ABC", 1},                       // "=" in the middle does not end the text
        {"Q U\tJ-D*", "ABC", 1},                   // characters outside the alphabet are skipped wherever they stand
        {"IAo=", " \n", 1},                        // bytes 32 and 10 reach the file
        {"AA0J", std::string("\0\r\t", 3), 1},
        {"+/+/", "\xFB\xFF\xBF", 1},
        {"", "", 0},
        {" \r\n \r\n", "", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(visible(row.text));
        testsupport::TempDir dir;
        testsupport::RecordingHost host;
        int groups = 0;
        host.onEvents = [&] { ++groups; };
        TextFile file;
        file.Create(dir.path("picture"));
        EXPECT_TRUE(DECODEBASE64(row.text, file, host));
        file.Close();
        EXPECT_EQ(visible(testsupport::readFile(dir.path("picture"))), visible(row.bytes));
        EXPECT_EQ(groups, row.groups);
    }
}

TEST(DELFIRSTEND, RemovesOneDelimiterAtEachEndWherePresent) {
    struct Row {
        std::string text, delimiter, result;
    };
    const Row rows[] = {
        {"\"#cover\"", "\"", "#cover"},
        {"\"#cover", "\"", "#cover"},
        {"#cover\"", "\"", "#cover"},
        {"\"\"", "\"", ""},
        {"\"", "\"", ""}, // a lone delimiter matches at both ends: the empty text
        {"\"\"\"", "\"", "\""},
        {"'x'", "\"", "'x'"},
        {"x", "\"", "x"},
        {"", "\"", ""},
        {"\"x\"", "", "\"x\""},
        {"abxab", "ab", "x"},
        {"aba", "ab", "a"}, // only the start matches
        {"a", "ab", "a"},   // shorter than the delimiter
        {"AB", "ab", "AB"}, // case-sensitive
    };
    for (const Row& row : rows)
        EXPECT_EQ(DELFIRSTEND(row.text, row.delimiter), row.result) << row.text << " / " << row.delimiter;
}

TEST(EpigraphIndents, LeadingDigitsOfTheFieldAtMost999) {
    const std::pair<std::string, int32_t> rows[] = {
        {"10", 10}, {"2", 2},  {"0", 0},   {"", 0},      {"abc", 0},    {"-5", 0},
        {" 3", 0},  {"3x", 3}, {"007", 7}, {"999", 999}, {"1000", 999}, {"99999999999999999999", 999},
    };
    for (const auto& [text, value] : rows) EXPECT_EQ(parseEpigraphIndents(text), value) << text;
}

// Plain values keep their bytes; anything else is quoted with the characters that could end the value
// or the tag as references. Single or double quotes around a raw value stay where they hold it.
TEST(AttributeValues, PlainAsTheyStandOtherwiseQuotedAndEscaped) {
    const std::pair<std::string, std::string> values[] = {
        {"#n1", "#n1"},
        {"http://a.org/?x=1&amp;y=2", "http://a.org/?x=1&amp;y=2"},
        {"\xD0\x90\xD0\xB1", "\xD0\x90\xD0\xB1"},
        {"", ""},
        {"a b", "\"a b\""},
        {"y\fonclick=x", "\"y&#12;onclick=x\""},
        {"#p\"x", "\"#p&quot;x\""},
        {"a'b", "\"a'b\""},
        {"a`b", "\"a`b\""},
        {"<b>&c&amp;&#1;&#x1F;&;", "\"&lt;b&gt;&amp;c&amp;&#1;&#x1F;&amp;;\""},
        {std::string("n\0\x7F", 3), "\"n&#0;&#127;\""},
    };
    for (const auto& [value, written] : values) EXPECT_EQ(attributeValue(value), written) << value;
    const std::pair<std::string, std::string> raws[] = {
        {"\"2\"", "\"2\""},
        {"'2'", "'2'"},
        {"2", "2"},
        {"\"2\"onclick=\"x\"", "\"2&quot;onclick=&quot;x\""},
        {"'x\fy'", "\"x&#12;y\""},
        {"'a\"b'", "\"a&quot;b\""},
    };
    for (const auto& [raw, written] : raws) EXPECT_EQ(rawAttributeValue(raw), written) << raw;
}

// Links whose scheme could run code are refused however they are spelled; fetching schemes, relative
// names and anchors are links.
TEST(AttributeValues, LinksThatRunCodeAreRefused) {
    for (const char* link : {"#n1", "chapter2.htm", "/url/x", "http://a.org", "HTTPS://A.ORG", "mailto:a@b.org",
                             "ftp://a.org/f", "", "dir/a:b", "#a:b", "1x:y"})
        EXPECT_TRUE(isSafeLink(link)) << link;
    for (const char* link : {"javascript:x", "JaVaScRiPt:x", " javascript:x", "java\tscript:x", "java\x0Cscript:x",
                             "&#106;avascript&#58;x", "&#x6A;avascript:x", "&#106avascript:x", "javascript&colon;x",
                             "java&Tab;script:x", "&#32;javascript:x", "vbscript:x", "data:text/html,x",
                             "DATA:image/svg+xml,x", "livescript:x", "c:\\x.htm", "file:///etc/passwd"})
        EXPECT_FALSE(isSafeLink(link)) << link;
    EXPECT_EQ(localReference("pic.jpg"), "pic.jpg");
    EXPECT_EQ(localReference("javascript:x.jpg"), "./javascript:x.jpg");
}

} // namespace
