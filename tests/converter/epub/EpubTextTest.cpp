// The EPUB writer's text rules: encodings, character references, escaping, ids, links, languages, dates.

#include "epub/EpubText.h"
#include "EpubCheck.h"

#include <gtest/gtest.h>
#include <random>

namespace {

// Each case uses a fresh ReferenceDecoder with the final flag set. The attribute flag selects the
// stricter escaping: quotes become &quot;, and tab and newline become a blank.
TEST(EpubText, ReferencesBecomeCharactersAndEverythingIsEscaped) {
    struct Case {
        const char* in;
        const char* out;
        bool attribute;
    };
    // A decoded "&#38;" becomes "&amp;" and the following "lt;" stays as text, so a decoded
    // reference is never decoded again. Numeric references for 0, a surrogate, a value past the
    // range and 8 all become the same three-byte replacement, while a raw \x01 in text passes
    // through unchanged.
    const Case cases[] = {
        {"a &amp; b &lt;c&gt;", "a &amp; b &lt;c&gt;", false},
        {"x&nbsp;y&mdash;z", "x\xC2\xA0y\xE2\x80\x94z", false},
        {"&#65;&#x42;&#X43;", "ABC", false},
        {"&quot;&apos;", "\"'", false},
        {"say \"hi\"", "say &quot;hi&quot;", true},
        {"a & b", "a &amp; b", false},
        {"&unknown; &", "&amp;unknown; &amp;", false},
        {"&#0;&#xD800;&#x110000;&#8;", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", false},
        {"&#38;lt;", "&amp;lt;", false},
        {"1 > 0 ]]>", "1 &gt; 0 ]]&gt;", false},
        // Long runs go eight bytes at a time: what needs escaping anywhere in them is found.
        {"plain words then a > and a & and a < here", "plain words then a &gt; and a &amp; and a &lt; here", false},
        {"long value with a \"quote\" and a\ttab and\nlines", "long value with a &quot;quote&quot; and a tab and lines",
         true},
        {"Привет, мир\x01 — текст без разметки", "Привет, мир\x01 — текст без разметки", false},
    };
    for (const Case& c : cases) {
        std::string out;
        ReferenceDecoder().feed(c.in, out, true, c.attribute);
        EXPECT_EQ(out, c.out) << c.in;
    }
    // A reference cut between two pieces of one text.
    ReferenceDecoder decoder;
    std::string out;
    decoder.feed("a &nb", out, false);
    decoder.feed("sp; &", out, false);
    decoder.feed("#1", out, false);
    decoder.feed("60;", out, true);
    EXPECT_EQ(out, "a \xC2\xA0 \xC2\xA0");
}

// Escaping goes 32 bytes at a time: every character that needs it is found wherever it falls.
TEST(EpubText, EscapingFindsEveryCharacterInLongTexts) {
    // Each pair is a character and its escaped form. Lines below apply the escaped form to &, <
    // and > always, and to the others only in attributes. In attributes \n, \r and \t become a
    // blank, while an apostrophe and \x01 stay as they are even there.
    const std::pair<std::string_view, std::string_view> characters[] = {{"a", "a"},      {"\xD1\x8F", "\xD1\x8F"},
                                                                        {"&", "&amp;"},  {"<", "&lt;"},
                                                                        {">", "&gt;"},   {"\"", "&quot;"},
                                                                        {"\n", " "},     {"\r", " "},
                                                                        {"\t", " "},     {"'", "'"},
                                                                        {"\x01", "\x01"}};
    // A fixed seed makes the 2000 samples the same on every run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (int sample = 0; sample < 2000; ++sample) {
        const bool attribute = sample % 2 == 1;
        std::string text, expected;
        // Each text has a target length of 0 to 199 bytes. A two-byte character can carry the text
        // one byte past the target.
        for (size_t length = random() % 200; text.size() < length;) {
            // One pick in three is random and the rest are "a", so long plain runs put each
            // special character at varied offsets within the 32-byte blocks.
            const auto& [character, escaped] = characters[random() % 3 == 0 ? random() % std::size(characters) : 0];
            text += character;
            const bool always = character == "&" || character == "<" || character == ">";
            expected += attribute || always ? escaped : character;
        }
        // appendEscaped appends, so out starts as "x" to prove existing content is kept in front.
        std::string out = "x";
        appendEscaped(out, text, attribute);
        // ASSERT stops at the first wrong sample. PrintToString shows control characters in the
        // failing text.
        ASSERT_EQ(out, "x" + expected) << testing::PrintToString(text) << (attribute ? " in an attribute" : "");
    }
}

TEST(EpubText, TextBecomesUtf8FromTheDeclaredEncoding) {
    struct Case {
        const char* encoding;
        std::string in;
        std::string out;
    };
    // With an empty encoding name, \x01 and \x1F are dropped while tab, CR and LF are kept. Under
    // UTF-8, \xFF and the well-formed "\xEF\xBF\xBE" are each replaced by the three-byte
    // replacement.
    const Case cases[] = {
        {"windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
        {"koi8-r", "\xF0\xD2\xC9", "При"},
        {"UTF-8", "\xD0\x9F\xFF!", "П\xEF\xBF\xBD!"},
        {"", "a\x01\x1F\tb\r\n", "a\tb\r\n"},
        {"UTF-8", "\xEF\xBF\xBE", "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        TextConverter converter(c.encoding);
        std::string out;
        converter.convert(c.in, out);
        EXPECT_EQ(out, c.out) << c.encoding;
    }
    // A character split across pieces is held back until it is whole: "\xD0" waits, then "\x9F"
    // completes it, and "\xD0" waits again for "\xB0".
    TextConverter split("UTF-8");
    std::string out;
    split.convert("\xD0", out, false);
    split.convert("\x9F\xD0", out, false);
    split.convert("\xB0", out, true);
    EXPECT_EQ(out, "Па");
    // With final set and only the first byte of a character given, the held byte is replaced
    // rather than kept for a piece that will never come.
    split.convert("\xD0", out, true); // the text ends inside a character
    EXPECT_EQ(out, "Па\xEF\xBF\xBD");
    // known() is how a caller tells an encoding iconv cannot open.
    EXPECT_FALSE(TextConverter("no-such-encoding").known());
}

// UTF-8 that is well formed is copied without iconv: whatever the bytes and wherever the pieces are cut,
// the text is what iconv makes of it (reached under another name of UTF-8, which is not copied).
TEST(EpubText, Utf8IsCopiedAsIconvWouldConvertIt) {
    const std::string samples[] = {
        "plain ASCII text, long enough for whole words\n",
        "Привет, мир! \xE2\x80\x94 \xF0\x9F\x98\x80 \xEF\xBB\xBF"
        "BOM",
        "\xC0\xAF \xE0\x80\xAF \xF0\x80\x80\xAF overlong, \xED\xA0\x80 surrogate, \xF4\x90\x80\x80 too big",
        "\xF8\x88\x80\x80\x80 \xFC\x84\x80\x80\x80\x80 long forms, \x80\xBF stray, \xD0 cut, \xE2\x82 cut",
        "\xEF\xBF\xBE\xEF\xBF\xBF\x01\x1F\x7F controls \xFF\xFE"
        "tail\xD0",
    };
    for (const std::string& sample : samples) {
        // Pieces of 1, 3 and 7 bytes cut multi-byte sequences at every offset within them.
        // sample.size() converts the whole sample in one piece.
        for (size_t cut : {size_t(1), size_t(3), size_t(7), sample.size()}) {
            TextConverter copied("utf-8"), converted("ISO-10646/UTF8/");
            // Without iconv accepting the alias, fast would be compared against nothing useful.
            ASSERT_TRUE(converted.known());
            std::string fast, slow;
            for (size_t at = 0; at < sample.size(); at += cut) {
                // final is set only on the last piece, so a sequence cut at the end is replaced
                // only once nothing follows.
                const bool final = at + cut >= sample.size();
                copied.convert(std::string_view(sample).substr(at, cut), fast, final);
                converted.convert(std::string_view(sample).substr(at, cut), slow, final);
            }
            EXPECT_EQ(fast, slow) << sample << " in pieces of " << cut;
            std::string error;
            // Whatever the input bytes, the copied output must also parse inside an element,
            // because it goes straight into the XHTML.
            EXPECT_TRUE(epubcheck::wellFormed("<p>" + fast + "</p>", &error)) << sample << ": " << error;
        }
    }
    // What iconv lets through past U+10FFFF is no character.
    std::string out;
    TextConverter("UTF-8").convert("a\xF5\xBE\x93\x96 \xF4\x90\x80\x80 \xF7\xBF\xBF\xBF\xF4\x8F\xBF\xBFz", out);
    // The first three sequences each become one replacement, while the four-byte sequence just
    // below the limit is kept.
    EXPECT_EQ(out, "a\xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD\xF4\x8F\xBF\xBFz");
}

// The well-formed text is found 32 bytes at a time: random texts of every kind of character, well formed
// or not, wherever they fall in those blocks and wherever the pieces are cut, are what iconv makes of them;
// a text found plain is its own XML.
TEST(EpubText, RandomUtf8IsCopiedAsIconvWouldConvertIt) {
    // The first nine fragments are complete sequences; the others are stray, cut, overlong,
    // surrogate, out-of-range or control bytes.
    const std::string_view fragments[] = {"a",
                                          " ",
                                          "&",
                                          "\xD0\xAF",
                                          "\xD1\x8F",
                                          "\xE2\x82\xAC",
                                          "\xEF\xBB\xBF",
                                          "\xF0\x9F\x98\x80",
                                          "\xF4\x8F\xBF\xBF",
                                          "\x80",
                                          "\xBF",
                                          "\xC2",
                                          "\xE2\x82",
                                          "\xF0\x9F\x98",
                                          "\xC0\xAF",
                                          "\xC1\xBF",
                                          "\xE0\x80\xAF",
                                          "\xE0\xA0\x80",
                                          "\xED\x9F\xBF",
                                          "\xED\xA0\x80",
                                          "\xF0\x80\x80\xAF",
                                          "\xF4\x90\x80\x80",
                                          "\xF5\x80\x80\x80",
                                          "\xFF",
                                          "\x01",
                                          "\n",
                                          "\t",
                                          "\x1F",
                                          "\xEF\xBF\xBE"};
    // A fixed seed keeps the 4000 samples the same on every run.
    std::mt19937 random(20260101);
    int plain = 0;
    for (int sample = 0; sample < 4000; ++sample) {
        std::string text;
        const size_t length = random() % 140;
        // Mostly well formed, as books are: a wrong fragment now and then.
        while (text.size() < length) {
            // Three picks in four come from the first nine fragments, so most texts are well
            // formed with a broken fragment now and then.
            const size_t fragment = random() % 4 == 0 ? random() % std::size(fragments) : random() % 9;
            text += fragments[fragment];
        }
        // Piece sizes run from 1 to one past the text length. For an empty text, random() % 1 is
        // 0, so cut is 1.
        const size_t cut = 1 + random() % (text.size() + 1);
        TextConverter copied("utf-8"), converted("ISO-10646/UTF8/");
        std::string fast, slow;
        // The at == 0 test makes an empty text still get one convert call with final set: at is 0
        // and 0 + 1 >= 0.
        for (size_t at = 0; at == 0 || at < text.size(); at += cut) {
            const bool final = at + cut >= text.size();
            copied.convert(std::string_view(text).substr(at, cut), fast, final);
            converted.convert(std::string_view(text).substr(at, cut), slow, final);
        }
        ASSERT_EQ(fast, slow) << testing::PrintToString(text) << " in pieces of " << cut;
        // Text found plain is taken as it is: converted and escaped, it is the same bytes.
        if (isPlainXmlText(text)) {
            std::string xml;
            ReferenceDecoder().feed(slow, xml);
            ASSERT_EQ(xml, text) << testing::PrintToString(text);
            ++plain;
        }
    }
#if defined(__x86_64__)
    // The count of plain texts must exceed 100 only on x86-64 with AVX2. Elsewhere it is counted
    // but not required.
    if (__builtin_cpu_supports("avx2")) {
        EXPECT_GT(plain, 100);
    }
#endif
}

// A taken id gets "_2" appended, so "n1_2" already held turns "n1_2" into "n1_2_2". A leading
// digit, a leading '-' or an empty id gets "id_" in front. Each byte outside the allowed set
// becomes '_', so six Cyrillic letters of two bytes each give twelve underscores.
TEST(EpubText, IdsAreValidAndUnique) {
    IdRegistry ids;
    EXPECT_EQ(ids.claim("n1"), "n1");
    EXPECT_EQ(ids.claim("n1"), "n1_2");
    EXPECT_EQ(ids.claim("n1_2"), "n1_2_2");
    EXPECT_EQ(ids.claim("1"), "id_1");
    EXPECT_EQ(ids.claim("a b:c\"<"), "a_b_c__");
    EXPECT_EQ(ids.claim(""), "id_");
    EXPECT_EQ(ids.claim("-x"), "id_-x");
    EXPECT_EQ(ids.claim("сноска"), "____________");
}

TEST(EpubText, OnlyAddressesThatFetchAreLinks) {
    // In these cases http, https and mailto are kept, with outer blanks trimmed. Blanks, quotes
    // and non-ASCII bytes are percent-encoded byte by byte, and a valid "%41" stays while the bad
    // "%zz" gets its '%' written as "%25". Script and data schemes, relative paths, fragments,
    // empty text and a scheme beginning with a digit all give an empty href.
    const std::pair<const char*, const char*> cases[] = {
        {"http://example.org/a b?q=\"x\"", "http://example.org/a%20b?q=%22x%22"},
        {" https://example.org/%41%zz ", "https://example.org/%41%25zz"},
        {"mailto:a@example.org", "mailto:a@example.org"},
        {"http://example.org/\xD0\x9F", "http://example.org/%D0%9F"},
        {"javascript:alert(1)", ""},
        {"JaVaScRiPt:alert(1)", ""},
        {"data:text/html,x", ""},
        {"chapter2.html", ""},
        {"#note1", ""},
        {"", ""},
        {"1http://x", ""},
    };
    for (const auto& [link, href] : cases) EXPECT_EQ(externalHref(link), href) << link;
}

TEST(EpubText, LanguagesAndDates) {
    // The primary subtag is lower-cased, '_' becomes '-', and a two-letter region is upper-cased.
    // Too short, non-ASCII, dangling-hyphen, overlong and digit-first inputs give an empty tag.
    const std::pair<const char*, const char*> languages[] = {
        {"ru", "ru"}, {"RU", "ru"},    {" en_gb ", "en-GB"}, {"zh-Hant-TW", "zh-Hant-TW"}, {"", ""},
        {"e", ""},    {"русский", ""}, {"en-", ""},          {"verylonglanguage", ""},     {"1a", ""},
    };
    for (const auto& [lang, tag] : languages) EXPECT_EQ(languageTag(lang), tag) << lang;
    // Year, year-month and full date are kept after trimming. Month 13, month 00 and other formats
    // give an empty date.
    const std::pair<const char*, const char*> dates[] = {
        {"2007", "2007"}, {" 2007-05 ", "2007-05"}, {"2007-05-30", "2007-05-30"},
        {"May 2007", ""}, {"2007-13-01", ""},       {"07.05.2007", ""},
        {"2007-00", ""},
    };
    for (const auto& [text, date] : dates) EXPECT_EQ(w3cDate(text), date) << text;
}

// The UUID comes only from the bytes added, so equal input gives equal ids. In the 36-character
// form, position 14 holds the version digit '8' and position 19 the variant digit, whose top two
// bits are 10, giving 8, 9, a or b.
TEST(EpubText, TheSameBytesGiveTheSameUuid) {
    const auto uuid = [](const std::string& bytes) {
        UuidHash hash;
        hash.add(bytes.data(), bytes.size());
        return hash.uuid();
    };
    EXPECT_EQ(uuid("book"), uuid("book"));
    EXPECT_NE(uuid("book"), uuid("boot"));
    const std::string id = uuid("");
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '8');
    EXPECT_TRUE(id[19] == '8' || id[19] == '9' || id[19] == 'a' || id[19] == 'b');
}

} // namespace
