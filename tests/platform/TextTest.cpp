#include "platform/Text.h"
#include "platform/qt/QtText.h"

#include <QString>
#include <gtest/gtest.h>

using platform::displayUtf8;

// Decided once per text: valid UTF-8 as a whole stays, anything else is Windows-1251 byte for byte,
// also where a Windows-1251 upper-case letter and the byte after it would make a UTF-8 letter.
TEST(Text, DisplayDecidesUtf8OrWindows1251ForTheWholeText) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string shown;
    };
    const Case cases[] = {
        {"UTF-8", "Ошибка", "Ошибка"},
        {"Windows-1251", "\xCE\xF8\xE8\xE1\xEA\xE0", "Ошибка"},
        {"upper case and a closing guillemet", "\xD1\xD1\xD1\xD0\xBB", "СССР»"},
        {"upper case and a closing guillemet", "\xD2\xC0\xD1\xD1\xBB", "ТАСС»"},
        {"upper case and a no-break space", "\xCE\xCE\xCE\xA0\xAB\xD0\xEE\xE3\xE0\xBB", "ООО\u00A0«Рога»"},
        {"upper case and a dash", "\xC2\xCE\xC9\xCD\xC0\x97\xEC\xE8\xF0", "ВОЙНА—мир"},
        {"upper case and the number sign", "\xC4\xCE\xCC\xB9\x35", "ДОМ№5"},
        {"upper case and a closing quote", "\xAB\xCE\xCA\x94", "«ОК”"},
        // Not valid as a whole: the UTF-8 letter goes with the rest ("Я" is D0 AF: "РЇ").
        {"mixed", "Я \xA8 \xB9 ok", "РЇ Ё № ok"},
        {"overlong", "\xC0\xAF", "АЇ"},
        {"truncated", "\xE2\x82", "в‚"},
        {"zero byte", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"empty", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(displayUtf8(c.bytes), c.shown) << c.what;
    EXPECT_TRUE(platform::isUtf8("Ошибка"));
    EXPECT_FALSE(platform::isUtf8("\xD1\xD1\xD1\xD0\xBB"));
    // The Qt form for widgets decodes the same way.
    EXPECT_EQ(platform::displayText("\xD1\xD1\xD1\xD0\xBB"), QString::fromUtf8("СССР»"));
}

// Parts of different origins joined for display each show as they would alone; parts that do not mix
// UTF-8 with Windows-1251 join byte for byte.
TEST(Text, JoinForDisplayDecidesEachPartOnItsOwn) {
    const std::string ussr1251 = "\xD1\xD1\xD1\xD0\xBB";      // "СССР»"
    const std::string error1251 = "\xCE\xF8\xE8\xE1\xEA\xE0"; // "Ошибка"
    struct Case {
        std::string a, b, joined;
    };
    const Case cases[] = {
        {"Ошибка ", ussr1251, "Ошибка СССР»"},
        {error1251 + " ", "СССР»", "Ошибка СССР»"},
        {error1251 + " ", ussr1251, error1251 + " " + ussr1251},
        {error1251 + " ", "a.txt", error1251 + " a.txt"},
        {"Ошибка ", "СССР»", "Ошибка СССР»"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::joinForDisplay({c.a, c.b}), c.joined) << c.a << c.b;
}

TEST(Text, OemToAnsiConvertsCp866) { EXPECT_EQ(platform::oemToAnsi("\x8F\xE0\xA8\xA2\xA5\xE2 abc"), "Привет abc"); }
