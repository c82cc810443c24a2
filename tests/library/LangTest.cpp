#include "lang/Lang.h"
#include "lang/LangFiles.h"
#include "lang/TokenString.h"
#include "platform/File.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

class Lang : public ::testing::Test {
protected:
    void SetUp() override {
        Orvane();
        aLang.clear();
        aLangSet.clear();
        SelectLanguage("");
    }
};

TEST_F(Lang, BuiltInTextsAndPlaceholders) {
    EXPECT_EQ(GetLangToken("000020"), "Ошибка");
    EXPECT_EQ(GetLangToken("000017", "a.txt"), "Файл a.txt не найден.");
    EXPECT_EQ(GetLangToken("000017", ""), "Файл && не найден.");      // blank argument: unchanged
    EXPECT_EQ(GetLangToken("000017", " \r\n"), "Файл && не найден."); // blank argument: unchanged
    EXPECT_EQ(GetLangToken("0000"), "");                              // ids match exactly, not by prefix
    EXPECT_EQ(GetLangToken("999999", "x"), "");
}

// A text and a name put into it are each shown as they would be alone: where one is UTF-8 (beyond
// ASCII) and the other is not UTF-8, the Windows-1251 one is turned to UTF-8; otherwise bytes stay.
TEST_F(Lang, ArgumentsOfAnotherCodePageShowAsTheyWouldAlone) {
    const std::string book1251 = "\xCA\xED\xE8\xE3\xE0.fb2"; // "Книга.fb2" in Windows-1251
    AADD_LangDefault({"999001", "\xD4\xE0\xE9\xEB && \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED."}); // Windows-1251
    struct Case {
        const char* id;
        std::string argument;
        std::string expected;
    };
    const Case cases[] = {
        {"000017", "Книга.fb2", "Файл Книга.fb2 не найден."},
        {"000017", book1251, "Файл Книга.fb2 не найден."},
        {"999001", "Книга.fb2", "Файл Книга.fb2 не найден."},
        {"999001", book1251, "\xD4\xE0\xE9\xEB " + book1251 + " \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED."},
        {"999001", "a.fb2", "\xD4\xE0\xE9\xEB a.fb2 \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED."},
    };
    for (const Case& c : cases) EXPECT_EQ(GetLangToken(c.id, c.argument), c.expected) << c.id << " " << c.argument;
}

TEST_F(Lang, ListArgumentsFillPlaceholdersFromTheStartEachTime) {
    AADD_LangDefault({"400014", "Element && closes &&."});
    EXPECT_EQ(GetLangToken("400014", TextList{"\"sec\"", "\"section\""}), "Element \"sec\" closes \"section\".");
    // An argument holding "&&" is itself filled by the next element.
    EXPECT_EQ(GetLangToken("400014", TextList{"&&", "x", "y"}), "Element x closes y.");
    EXPECT_EQ(GetLangToken("400014", TextList{"one"}), "Element one closes &&.");
    EXPECT_EQ(GetLangToken("400014", TextList{}), "Element && closes &&.");
}

TEST_F(Lang, CurrentTableWinsEvenWithAnEmptyText) {
    auto current = std::make_shared<TokenTable>(TokenTable{{"000020", "Error"}, {"000019", ""}, {"000020", "later"}});
    aLang = {{"Default", "***"}, {"Test", "TST"}};
    aLangSet = {nullptr, current};
    EXPECT_EQ(SelectLanguage("TST"), 2);
    EXPECT_EQ(GetLangToken("000020"), "Error");
    EXPECT_EQ(GetLangToken("000019"), "");
    EXPECT_EQ(GetLangToken("000004"), "Запрос"); // falls back to the default table
}

TEST_F(Lang, DefaultLangDropsAddedPairsAndCodeIsStoredAlone) {
    AADD_LangDefault({"100001", "Title"});
    EXPECT_EQ(GetLangToken("100001"), "Title");
    DefaultLang();
    EXPECT_EQ(GetLangToken("100001"), "");
    EXPECT_EQ(PutCurentKodLanguage("ENG"), "ENG");
    EXPECT_EQ(GetCurentKodLanguage(), "ENG");
}

// Why something failed, in the language of the interface: the refusals of the file layer in the
// language's texts, a system error in the system's text for the locale the language names, else by
// its number in the language's text. Never a text of another language.
TEST_F(Lang, ErrorTextsSpeakTheInterfaceLanguage) {
    const auto language = [](std::string locale) {
        auto table = std::make_shared<TokenTable>(
            TokenTable{{"000050", "A folder"}, {"000051", "Not a regular file"}, {"000053", "System error &&"}});
        if (!locale.empty()) table->push_back({"000052", locale});
        return table;
    };
    aLang = {{"Default", "***"}, {"C", "ENC"}, {"Missing", "ENX"}, {"None", "ENN"}};
    aLangSet = {nullptr, language("C"), language("xx_XX.UTF-8"), language("")};
    struct Case {
        const char* code;
        int error;
        std::string text;
    };
    const Case cases[] = {
        {"ENC", EISDIR, "A folder"},
        {"ENC", platform::kNotRegularFile, "Not a regular file"},
        {"ENC", ENXIO, "No such device or address"},
        {"ENC", 0, ""},
        {"ENX", ENXIO, "System error 6"},     // no such locale here
        {"ENN", ENXIO, std::strerror(ENXIO)}, // the desktop's language
        {"***", EISDIR, "Это папка"},
        {"***", platform::kNotRegularFile, "Это не обычный файл"},
    };
    for (const Case& c : cases) {
        SelectLanguage(c.code);
        EXPECT_EQ(GetErrorText(c.error), c.text) << c.code << " " << c.error;
    }
    // The built-in texts are Russian: the system's Russian text where it is installed, else the number.
    SelectLanguage("***");
    const std::string russian = GetErrorText(ENXIO);
    ASSERT_FALSE(russian.empty());
    EXPECT_TRUE(russian[0] == '\xD0' || russian[0] == '\xD1') << russian; // a Cyrillic letter
}

TEST(TokenString, FieldsAndCounts) {
    struct Case {
        const char* text;
        const char* separator;
        int index;
        const char* field;
        int count;
    };
    const Case cases[] = {
        {"  whole text ", ";", 1, "whole text", 1},
        {"whole", ";", 2, "", 1},
        {"a;;b", ";", 2, "", 3},
        {";a", ";", 1, "", 2},
        {"a;", ";", 2, "", 2},
        {"a;   ;b", ";", 2, "", 3},
        {"   ", ";", 1, "", 0},
        {"", ";", 1, "", 0},
        {"a;b", ";", 0, "", 2},
        {"a;b", ";", 3, "", 2},
        {"a ::  b :: c", "::", 2, "b", 3},
        {"a:::b", "::", 2, ":b", 2},
        {" id = text = more ", "=", 2, "text", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Token(c.text, c.separator, c.index), c.field);
        EXPECT_EQ(NumToken(c.text, c.separator), c.count);
    }
}
