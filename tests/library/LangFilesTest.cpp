#include "lang/LangFiles.h"
#include "platform/Text.h"
#include "platform/testing/ProgramFolderOverride.h"
#include "platform/testing/ReadFault.h"
#include "ui/Messages.h"

#include "support/LanguageSandbox.h"
#include "support/RecordingPresenter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

class LangFiles : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    testsupport::LanguageSandbox languages{dir.folder()};
};

TEST_F(LangFiles, NoFilesSelectsTheBuiltInLanguage) {
    EXPECT_EQ(ReadLngFile(""), 1);
    ASSERT_EQ(aLang.size(), 1u);
    EXPECT_EQ(aLang[0].name, "По умолчанию (Default)");
    EXPECT_EQ(aLang[0].code, "***");
    EXPECT_EQ(GetCurentKodLanguage(), "***");
    EXPECT_EQ(&GetListLanguage(), &aLang);
    // The built-in entry is the default table itself: pairs added later are seen through it.
    AADD_LangDefault({"100001", "Added later"});
    EXPECT_EQ(aLangSet[0]->back().second, "Added later");
}

// A language file that cannot be read to its end (an I/O error, or it shrank after it was opened): the
// start-up goes on with the lines read before the error instead of reading the same place forever.
TEST_F(LangFiles, ReadErrorEndsTheFile) {
    const std::string path = dir.write("eng.lng", "LANGUAGE = ENG, English\r\n000020 = Error\r\n000019 = Info\r\n");
    for (const int error : {EIO, 0}) {
        aLang.clear();
        aLangSet.clear();
        platform::testing::setReadFault(path, 41, error);
        EXPECT_EQ(ReadLngFile("ENG"), 2);
        platform::testing::setReadFault("", 0, 0);
        EXPECT_EQ(GetLangToken("000020"), "Error");
        EXPECT_EQ(GetLangToken("000019"), "Информация"); // its line lay past the error
    }
}

TEST_F(LangFiles, LineRules) {
    dir.write("eng.lng", "; comment line\r\n"
                         "// another\r\n"
                         "   \r\n"
                         "  language = ENG , English , extra\r\n"
                         "000020 = Error ; remark\r\n"
                         "000019=Info // remark\r\n"
                         "000004 =\r\n"
                         "000024 = Write = ignored\r\n"
                         "justanid\n"
                         "000020 = Second definition\r\n"
                         "000026=Read");
    EXPECT_EQ(ReadLngFile("ENG"), 2);
    ASSERT_EQ(aLang.size(), 2u);
    EXPECT_EQ(aLang[1].code, "ENG");
    EXPECT_EQ(aLang[1].name, "English");
    const TokenTable expected{{"000020", "Error"}, {"000019", "Info"}, {"000004", ""},
                              {"000024", "Write"}, {"justanid", ""},   {"000020", "Second definition"},
                              {"000026", "Read"}};
    EXPECT_EQ(*aLangSet[1], expected);
    EXPECT_EQ(GetLangToken("000020"), "Error");                  // first pair of an id counts
    EXPECT_EQ(GetLangToken("000004"), "");                       // empty text, no fallback
    EXPECT_EQ(GetLangToken("000021", "x"), "Ошибка открытия x"); // undefined: default
}

TEST_F(LangFiles, NamelessFilesAndHeaderWithoutName) {
    dir.write("a.lng", "000020=A\r\n");
    dir.write("b.LNG", "LANGUAGE=XX\r\n");
    dir.write("c.lng", "000020=C\r\n");
    EXPECT_EQ(ReadLngFile("003"), 4);
    ASSERT_EQ(aLang.size(), 4u);
    EXPECT_EQ(aLang[1].name, "Язык без названия (No name language) №1");
    EXPECT_EQ(aLang[1].code, "001");
    EXPECT_EQ(aLang[2].code, "XX");
    EXPECT_EQ(aLang[2].name, "");
    EXPECT_EQ(aLang[3].code, "003");
    EXPECT_EQ(GetLangToken("000020"), "C");
}

TEST_F(LangFiles, DuplicateCodesAndPrefixSelection) {
    dir.write("1.lng", "LANGUAGE=ENG,First\r\n000020=first\r\n");
    dir.write("2.lng", "LANGUAGE=ENG,Second\r\n000020=second\r\n");
    EXPECT_EQ(ReadLngFile("ENG"), 3); // the last file with the code
    EXPECT_EQ(GetLangToken("000020"), "second");
    EXPECT_EQ(SelectLanguage("EN"), 2); // the first code that begins with it
    EXPECT_EQ(GetLangToken("000020"), "first");
    EXPECT_EQ(GetCurentKodLanguage(), "EN");
    EXPECT_EQ(SelectLanguage("ENGLISH"), 1); // a shorter code does not match
    EXPECT_EQ(GetLangToken("000020"), "Ошибка");
    EXPECT_EQ(GetCurentKodLanguage(), "ENGLISH");
    EXPECT_EQ(SelectLanguage("***"), 1);
    EXPECT_EQ(SelectLanguage(""), 1);
}

TEST_F(LangFiles, EmptyCodeAndStarCodeSelectTheBuiltInUnlessAFileDeclaresThem) {
    dir.write("x.lng", "LANGUAGE=,Nameless code\r\n");
    EXPECT_EQ(ReadLngFile(""), 2);
    aLang.clear();
    aLangSet.clear();
    EXPECT_EQ(ReadLngFile("***"), 1);
}

TEST_F(LangFiles, Windows1251AndUtf8FilesBothShowRight) {
    dir.write("ru1251.lng", "LANGUAGE=RU1251,\xD0\xF3\xF1\xF1\xEA\xE8\xE9\r\n000020=\xCE\xF8\xE8\xE1\xEA\xE0!\r\n");
    dir.write("ruutf8.lng", "LANGUAGE=RUUTF8,Русский\r\n000020=Ошибка!\r\n");
    ReadLngFile("RU1251");
    testsupport::RecordingPresenter presenter;
    ErrMsg("text && stays");
    SelectLanguage("RUUTF8");
    ErrMsg("second");
    ASSERT_EQ(presenter.boxes.size(), 2u);
    EXPECT_EQ(platform::displayUtf8(presenter.boxes[0].caption), "Ошибка!");
    EXPECT_EQ(presenter.boxes[0].text, "text && stays");
    EXPECT_EQ(platform::displayUtf8(presenter.boxes[1].caption), "Ошибка!");
    EXPECT_EQ(platform::displayUtf8(aLang[1].name), "Русский");
    EXPECT_EQ(platform::displayUtf8(aLang[2].name), "Русский");
}

// A UTF-8 file saved by an editor that puts a byte order mark in front: the mark is no part of the first
// line, which would otherwise lose its header (a nameless language) or its first text's id.
TEST_F(LangFiles, AByteOrderMarkIsNoPartOfTheFirstLine) {
    dir.write("a.lng", "\xEF\xBB\xBFLANGUAGE=RUA,Русский\r\n000020=Ошибка!\r\n");
    dir.write("b.lng", "\xEF\xBB\xBF"
                       "000020=Ошибка Б\r\nLANGUAGE=RUB,Б\r\n");
    EXPECT_EQ(ReadLngFile("RUA"), 2);
    ASSERT_EQ(aLang.size(), 3u);
    EXPECT_EQ(aLang[1].code, "RUA");
    EXPECT_EQ(aLang[1].name, "Русский");
    EXPECT_EQ(GetLangToken("000020"), "Ошибка!");
    EXPECT_EQ(SelectLanguage("RUB"), 3);
    EXPECT_EQ(GetLangToken("000020"), "Ошибка Б");
}

TEST_F(LangFiles, ReadOnlyFilesAreRead) {
    const std::string path = dir.write("ro.lng", "LANGUAGE=RO,Read only\r\n000020=RO error\r\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    testsupport::RecordingPresenter presenter;
    EXPECT_EQ(ReadLngFile("RO"), 2);
    EXPECT_TRUE(presenter.boxes.empty());
    EXPECT_EQ(GetLangToken("000020"), "RO error");
}

// Language files cost a bounded time at every start: a file above the limit is skipped with one
// message (and still counts for the numbers of nameless files); one of exactly the limit is read. A
// FIFO (also through a link) is no language file and does not hold the start.
TEST_F(LangFiles, LargeFilesAreSkippedAndFifosDoNotHang) {
    const std::string big = dir.write("a-big.lng", "LANGUAGE=BIG,Big\r\n");
    std::filesystem::resize_file(big, kMaxLanguageFileSize + 1); // sparse: no disk space used
    std::string limit = "LANGUAGE=LIM,At the limit\r\n000020=Limit error\r\n";
    while (limit.size() + 100 <= kMaxLanguageFileSize) limit += "; " + std::string(96, 'x') + "\r\n";
    limit += "; " + std::string(kMaxLanguageFileSize - limit.size() - 4, 'x') + "\r\n";
    ASSERT_EQ(limit.size(), kMaxLanguageFileSize);
    dir.write("b-limit.lng", limit);
    dir.write("d-nameless.lng", "000019=Nameless\r\n");
    ASSERT_EQ(::mkfifo(dir.path("c-fifo.lng").c_str(), 0644), 0);
    std::filesystem::create_symlink(dir.path("c-fifo.lng"), dir.path("c-link.lng"));

    testsupport::RecordingPresenter presenter;
    ::alarm(10); // a read that waits for a writer ends the test
    EXPECT_EQ(ReadLngFile("LIM"), 2);
    ::alarm(0);
    ASSERT_EQ(presenter.texts().size(), 1u);
    EXPECT_EQ(presenter.texts()[0], "Языковой файл " + big + " пропущен: он больше 1 МиБ.");
    ASSERT_EQ(aLang.size(), 3u);
    EXPECT_EQ(aLang[1].code, "LIM");
    EXPECT_EQ(aLang[2].code, "003"); // the third file found
    EXPECT_EQ(GetLangToken("000020"), "Limit error");
}
