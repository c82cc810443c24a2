// The corpus made into EPUBs in-process: every book converts (the one whose tags cross too), twice to the
// same bytes, the EPUB keeps the rules of EpubCheck.h, the words of its chapters are the words of its
// bodies, and its markup is what assistive reading needs.

#include "EpubCheck.h"
#include "EpubTestSupport.h"
#include "epub/EpubText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const std::string kCorpus = PAPYRANT_CORPUS_DIR;

// The text of every <body> of the book as UTF-8, comments left out as the scanner leaves them out.
std::vector<std::string> bookWords(const std::string& bytes) {
    std::string encoding = "UTF-8";
    const size_t declaration = bytes.find("encoding=\"");
    if (declaration != std::string::npos && declaration < bytes.find("?>"))
        encoding = bytes.substr(declaration + 10, bytes.find('"', declaration + 10) - declaration - 10);
    std::vector<std::string> words;
    for (size_t at = 0; (at = bytes.find("<body", at)) != std::string::npos;) {
        if (bytes[at + 5] != '>' && bytes[at + 5] != ' ') {
            at += 5;
            continue;
        }
        const size_t end = bytes.find("</body>", at);
        std::string body = bytes.substr(at, end - at);
        for (size_t c; (c = body.find("<!--")) != std::string::npos;) body.erase(c, body.find("-->", c) + 3 - c);
        TextConverter converter(encoding);
        std::string utf8;
        converter.convert(body, utf8);
        epubtest::addWords(utf8, words);
        at = end;
    }
    return words;
}

// Every XHTML document of an EPUB names its language both ways and has a title; its headings go down one
// level at a time; every picture has an alt.
void expectAccessibleMarkup(const std::vector<epubtest::Entry>& entries) {
    static const std::regex root("<html [^>]* lang=\"[^\"]+\" xml:lang=\"[^\"]+\"[^>]*>");
    static const std::regex title("<head>\n<title>[^<]+</title>");
    static const std::regex heading("<h([1-6])[ >]");
    static const std::regex picture("<img [^>]*>");
    static const std::regex alt(" alt=\"");
    for (const epubtest::Entry& e : entries) {
        if (e.name.size() < 6 || e.name.compare(e.name.size() - 6, 6, ".xhtml") != 0) continue;
        SCOPED_TRACE(e.name);
        EXPECT_TRUE(std::regex_search(e.bytes, root));
        EXPECT_TRUE(std::regex_search(e.bytes, title));
        int level = 0;
        for (auto it = std::sregex_iterator(e.bytes.begin(), e.bytes.end(), heading); it != std::sregex_iterator();
             ++it) {
            const int next = (*it)[1].str()[0] - '0';
            EXPECT_TRUE(level == 0 || next <= level + 1) << "h" << level << " then h" << next;
            level = next;
        }
        for (auto it = std::sregex_iterator(e.bytes.begin(), e.bytes.end(), picture); it != std::sregex_iterator();
             ++it)
            EXPECT_TRUE(std::regex_search(it->str(), alt)) << it->str();
    }
}

TEST(EpubCorpus, EveryBookConvertsTwiceAlikeWithEveryWord) {
    std::vector<std::string> books;
    std::error_code error;
    for (const auto& e : fs::directory_iterator(kCorpus, error))
        if (e.path().extension() == ".fb2") books.push_back(e.path().string());
    if (books.empty()) GTEST_SKIP() << "no corpus at " << kCorpus;
    std::sort(books.begin(), books.end());
    epubtest::useConverterTexts();
    testsupport::TempDir dir;
    for (const std::string& book : books) {
        SCOPED_TRACE(book);
        testsupport::RecordingPresenter presenter;
        epubtest::Host host;
        const std::string result = dir.path(fs::path(book).stem().string() + ".epub");
        ASSERT_TRUE(writeEpub(host, EpubOptions{true, false}, book, book, result));
        const std::string once = testsupport::readFile(result);
        ASSERT_TRUE(writeEpub(host, EpubOptions{true, false}, book, book, result));
        EXPECT_EQ(testsupport::readFile(result), once) << "not the same bytes twice";
        EXPECT_EQ(epubcheck::faults(once), "");

        expectAccessibleMarkup(epubtest::readEpub(result));
        const std::vector<std::string> expected = bookWords(testsupport::readFile(book));
        if (expected.empty()) continue; // no body: a title page
        // The words joined: where an inline element of the book meets a word ("<b>this</b>word"), the EPUB
        // may have no break between them, and neither does a reader.
        std::string bookText, epubText;
        for (const std::string& word : expected) bookText += word;
        for (const std::string& word : epubtest::epubWords(epubtest::readEpub(result))) epubText += word;
        const auto differ = std::mismatch(bookText.begin(), bookText.end(), epubText.begin(), epubText.end());
        if (differ.first != bookText.end() || differ.second != epubText.end()) {
            const size_t at = static_cast<size_t>(differ.first - bookText.begin());
            const size_t from = at >= 40 ? at - 40 : 0;
            ADD_FAILURE() << "byte " << at << " of " << bookText.size() << " (EPUB: " << epubText.size()
                          << "): the book has \"" << bookText.substr(from, 80) << "\", the EPUB \""
                          << epubText.substr(from, 80) << "\"";
        }
    }
}

} // namespace
