#include "common/ConverterTexts.h"
#include "lang/LangFiles.h"

#include "support/LanguageSandbox.h"
#include "support/TempDir.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <map>

namespace {

size_t placeholders(const std::string& text) {
    size_t count = 0;
    for (size_t at = text.find("&&"); at != std::string::npos; at = text.find("&&", at + 2)) ++count;
    return count;
}

} // namespace

// ENG.lng as shipped beside the programs, read alone from a folder of its own.
class EnglishLanguageFile : public ::testing::Test {
protected:
    void SetUp() override {
        DEFAULTLANG();
        dir.write("ENG.lng", testsupport::readFile(PAPYRANT_ENG_LNG));
        ASSERT_EQ(ReadLngFile("ENG"), 2);
        for (const TokenPair& pair : *aLangSet[0]) russian.emplace(pair); // the first text of an id counts
        for (const TokenPair& pair : *aLangSet[1]) english.emplace(pair);
    }
    testsupport::TempDir dir;
    testsupport::LanguageSandbox languages{dir.folder()};
    std::map<std::string, std::string> russian; // the built-in texts of the library and the converter
    std::map<std::string, std::string> english;
};

TEST_F(EnglishLanguageFile, DefinesEveryTextOnceWithItsPlaceholders) {
    EXPECT_EQ(aLang[1].code, "ENG");
    EXPECT_EQ(aLang[1].name, "English");
    EXPECT_EQ(GetCurentKodLanguage(), "ENG");

    // Texts of the desktop program that have no built-in default: the start/stop button's tooltip and
    // the string input dialog's caption.
    std::map<std::string, std::string> expected = russian;
    expected.emplace("200023", "");
    expected.emplace("400004", "");
    // The library's ten texts, the nineteen of its text file viewer, the one of its language files and
    // the four of the reasons for failures.
    ASSERT_EQ(russian.size(), 62u + converterExtraTexts().size() + 10u + 19u + 1u + 4u);

    std::map<std::string, int> definitions;
    for (const TokenPair& pair : *aLangSet[1]) {
        ++definitions[pair.first];
        EXPECT_TRUE(expected.count(pair.first)) << "unknown id " << pair.first;
        EXPECT_FALSE(pair.second.empty()) << pair.first; // the reader trims the spaces
    }
    for (const auto& [id, text] : expected) {
        SCOPED_TRACE(id);
        EXPECT_EQ(definitions[id], 1);
        EXPECT_EQ(placeholders(english[id]), placeholders(text));
    }
    EXPECT_EQ(GetLangToken("400014", TextList{"\"a\"", "\"b\""}),
              "Opening and closing elements of the source file do not match. Element \"a\" closes element \"b\"");
}

// The dialogs are laid out for the Russian texts: an English text must fit where the Russian one does
// (a pixel or two of padding aside), measured in the fonts a Debian desktop uses. The converter's
// messages (4xxxxx but the texts of the string input and about dialogs) go into boxes that size
// themselves to their text.
TEST_F(EnglishLanguageFile, NoTextIsWiderThanTheRussianOne) {
    static int argc = 1;
    static char name[] = "eng_lng_test";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);

    int fonts = 0;
    for (const char* family : {"DejaVu Sans", "Liberation Sans"}) {
        QFont font(QString::fromLatin1(family));
        font.setPixelSize(12);
        font.setHintingPreference(QFont::PreferNoHinting);
        if (QFontInfo(font).family() != QLatin1String(family)) continue;
        ++fonts;
        const QFontMetricsF metrics(font);
        for (const auto& [id, text] : russian) {
            if (id.compare(0, 1, "4") == 0 && id != "400005" && id != "400006" && id != "400027" && id != "400028")
                continue;
            const double russianWidth = metrics.horizontalAdvance(QString::fromStdString(text));
            const double englishWidth = metrics.horizontalAdvance(QString::fromStdString(english[id]));
            EXPECT_LE(englishWidth, russianWidth + 3) << family << " " << id << " \"" << english[id] << "\"";
        }
    }
    if (fonts == 0) GTEST_SKIP() << "neither DejaVu Sans nor Liberation Sans is installed";
}
