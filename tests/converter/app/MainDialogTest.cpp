// The desktop program's windows, driven as a user would: controls found by name, clicks, file dialogs
// and message boxes answered through the platform's test hooks. The program folder (settings file,
// language files) is a temporary folder per test.

#include "ProgramTestSupport.h"

using namespace programtest;

namespace {

TEST_F(Program, FirstStartShowsTheDefaultsAndEitherWayOfClosingSavesThemOnce) {
    for (const bool byCloseBox : {true, false}) {
        std::filesystem::remove(dir.path("PAPYRANT.INI"));
        start();
        EXPECT_EQ(optionStates(), "CB5+ CB2+ CB7- CB8- CB4+ CB3- CB1+ CB6- R1-x R2-x R3-x SLE=10");
        EXPECT_EQ(page3<QComboBox>("CBLANG")->currentText(), QString::fromUtf8("По умолчанию (Default)"));
        EXPECT_EQ(dialog->widget()->windowTitle(), QString::fromUtf8("Конвертор FB2 в HTM"));
        EXPECT_EQ(GetMainWindow(), dialog.get());
        // The start button's tooltip comes from a token without a default text.
        EXPECT_TRUE(page1("OKBUTTON")->toolTip().isEmpty());
        EXPECT_FALSE(page1("GBTOC")->toolTip().isEmpty());

        if (byCloseBox)
            dialog->widget()->close();
        else
            click(widgetNamed(*dialog, "CANCELBUTTON"));
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(settings(), "TTFTFTFFFF*** 10F");
        // Nothing writes the file a second time.
        std::filesystem::remove(dir.path("PAPYRANT.INI"));
        dialog.reset();
        QApplication::processEvents();
        EXPECT_FALSE(std::filesystem::exists(dir.path("PAPYRANT.INI")));
    }
}

TEST_F(Program, SettingsFileIsRestored) {
    struct Case {
        std::string file;
        std::string states;
    };
    const Case cases[] = {
        // CB7 keeps CB6 off; CB3 never comes back; the indent is trimmed.
        {"TTTTTTTFTF***  5T", "CB5+ CB2+ CB7+ CB8+ CB4+ CB3- CB1+ CB6-x R1-x R2-x R3-x SLE=5"},
        // Without CB2, CB7 and CB8 are off; CB6 brings back its layout.
        {"FFFFFTTFTF*** 12T", "CB5- CB2- CB7-x CB8-x CB4- CB3- CB1+ CB6+ R1- R2+ R3- SLE=12"},
        // CB6 without a stored layout selects the first.
        {"FTFFFFTFFF***999F", "CB5- CB2+ CB7- CB8- CB4- CB3- CB1- CB6+ R1+ R2- R3- SLE=999"},
        // A layout stored with CB6 off stays unselected.
        {"FTFFFFFFTF***  7F", "CB5- CB2+ CB7- CB8- CB4- CB3- CB1- CB6- R1-x R2-x R3-x SLE=7"},
        // A short file: the rest keeps the reader's starting values.
        {"TT", "CB5+ CB2+ CB7- CB8- CB4- CB3- CB1- CB6- R1-x R2-x R3-x SLE=10"},
        // Bytes of any kind: flags read as false, an indent that is not digits is dropped.
        {std::string("T\0\xff<>zzzz\n\xd0\x90\x01\x02\x03\x04\x05\x06", 19),
         "CB5+ CB2- CB7-x CB8-x CB4- CB3- CB1- CB6- R1-x R2-x R3-x SLE="},
    };
    for (const Case& c : cases) {
        dir.write("PAPYRANT.INI", c.file);
        start();
        EXPECT_EQ(optionStates(), c.states) << c.file;
    }
}

TEST_F(Program, LanguageCodesOfAnyLengthKeepTheFieldsAfterThem) {
    dir.write("TWO.lng", "LANGUAGE = EN, Two letters\n100001 = Converter\n");
    dir.write("LONG.lng", "LANGUAGE = LONG, Four letters\n");
    start();
    auto* languages = page3<QComboBox>("CBLANG");
    ASSERT_EQ(languages->count(), 3);
    box("CB8")->click();
    languages->setCurrentIndex(languages->findText("Two letters"));
    EXPECT_EQ(dialog->widget()->windowTitle(), "Converter");
    click(widgetNamed(*dialog, "CANCELBUTTON"));
    EXPECT_EQ(settings(), "TTFTFTFFFFEN  10T");

    // The next start selects the language again and reads every later field right.
    start();
    EXPECT_EQ(page3<QComboBox>("CBLANG")->currentText(), "Two letters");
    EXPECT_TRUE(box("CB8")->isChecked());
    EXPECT_EQ(page3<QLineEdit>("SLE")->text(), "10");

    // A longer code is cut to the three characters that selection uses.
    page3<QComboBox>("CBLANG")->setCurrentIndex(page3<QComboBox>("CBLANG")->findText("Four letters"));
    dialog->widget()->close();
    EXPECT_EQ(settings(), "TTFTFTFFFFLON 10T");
}

TEST_F(Program, OptionsFollowTheDependencyRules) {
    start();
    box("CB6")->click();
    EXPECT_EQ(optionStates(), "CB5+ CB2+ CB7- CB8- CB4+ CB3- CB1+ CB6+ R1+ R2- R3- SLE=10");
    radio(3)->click();
    radio(3)->click(); // a click on the selected one keeps it selected
    EXPECT_EQ(optionStates(), "CB5+ CB2+ CB7- CB8- CB4+ CB3- CB1+ CB6+ R1- R2- R3+ SLE=10");
    box("CB7")->click();
    EXPECT_EQ(optionStates(), "CB5+ CB2+ CB7+ CB8- CB4+ CB3- CB1+ CB6-x R1-x R2-x R3+x SLE=10");
    box("CB2")->click();
    EXPECT_EQ(optionStates(), "CB5+ CB2- CB7-x CB8-x CB4+ CB3- CB1+ CB6- R1-x R2-x R3+x SLE=10");
    // Radio selections saved while CB6 is off are written as "F".
    box("CB3")->click();
    dialog->widget()->close();
    EXPECT_EQ(settings(), "TFFTTTFFFF*** 10F");
}

TEST_F(Program, IndentFieldTakesAtMostThreeDigits) {
    start();
    auto* indent = page3<QLineEdit>("SLE");
    indent->clear();
    QTest::keyClicks(indent, "1x2-34");
    EXPECT_EQ(indent->text(), "123");
    indent->clear();
    QTest::keyClicks(indent, "5");
    dialog->widget()->close();
    EXPECT_EQ(settings(), "TTFTFTFFFF***  5F");
}

TEST_F(Program, SettingsThatCannotBeWrittenShowOneMessageAndTheProgramCloses) {
    std::filesystem::create_directory(dir.path("PAPYRANT.INI")); // not even root can create the file
    start();
    BoxWatcher boxes;
    click(widgetNamed(*dialog, "CANCELBUTTON"));
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find("PAPYRANT.INI"), std::string::npos);
}

TEST_F(Program, ConversionPageDerivesTheOutputFromTheBook) {
    start();
    TabControl1_Page1& page = dialog->OTPTABCONTROL1_PAGE1();
    platform::answerNextFileDialog("/books/War.and.Peace.fb2");
    page.PBIN();
    ASSERT_TRUE(platform::lastFileDialogRequest());
    ASSERT_EQ(platform::lastFileDialogRequest()->filters.size(), 1u);
    EXPECT_EQ(platform::lastFileDialogRequest()->filters[0].pattern, "*.FB2");
    EXPECT_EQ(platform::lastFileDialogRequest()->filters[0].description, "FB2 - Files FictionBook (*.FB2)");
    EXPECT_EQ(dialog->COUTDIR(), "/books/");
    EXPECT_EQ(dialog->CNAMEFILE(), "War.and.Peace");
    EXPECT_EQ(shownOutput(), "/books/War.and.Peace.HTM");
    EXPECT_TRUE(page1("SLEOUT")->hasFocus() || !dialog->widget()->isActiveWindow());

    // A second book keeps folder and name; a cancelled dialog changes nothing.
    platform::answerNextFileDialog("/other/Book.fb2");
    page.PBIN();
    EXPECT_EQ(shownOutput(), "/books/War.and.Peace.HTM");
    platform::answerNextFileDialog("");
    page.PBIN();
    EXPECT_EQ(platform::fromDisplayText(page1<QLineEdit>("SLEIN")->text()), "/other/Book.fb2");

    // Clearing leaves the folder alone, so the next book sets only a new name.
    page.PBIND();
    EXPECT_EQ(shownOutput(), "/books/");
    EXPECT_TRUE(page1<QLineEdit>("SLEIN")->text().isEmpty());
    platform::answerNextFileDialog("/other/Anna.Karenina.FB2");
    page.PBIN();
    EXPECT_EQ(shownOutput(), "/books/Anna.Karenina.HTM");

    // Folders: a slash is added unless there is one; cancelling keeps the folder.
    platform::answerNextFileDialog("/out");
    page.PBOUT();
    EXPECT_EQ(platform::lastFileDialogRequest()->title, "Выбор папки для результирующего файла");
    EXPECT_EQ(platform::lastFileDialogRequest()->startFolder, "/books/");
    EXPECT_EQ(shownOutput(), "/out/Anna.Karenina.htm");
    platform::answerNextFileDialog("/");
    page.PBOUT();
    EXPECT_EQ(shownOutput(), "/Anna.Karenina.htm");
    platform::answerNextFileDialog("");
    page.PBOUT();
    EXPECT_EQ(shownOutput(), "/Anna.Karenina.htm");

    // A name without "." is its own base name; a file dropped on the window is taken as the book.
    page.PBIND();
    dialog->filesDropped({"/books/README"});
    EXPECT_EQ(dialog->CNAMEFILE(), "README");
    EXPECT_EQ(shownOutput(), "/README.HTM");
}

// Answers the next string input dialog: types text (unless null) and presses key.
void answerNameDialog(const char* text, Qt::Key key) {
    QTimer::singleShot(0, [text, key] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Ввод имени результирующего файла"));
        if (text) QTest::keyClicks(dialog->findChild<QLineEdit*>("EDIT"), text);
        QTest::keyClick(dialog, key);
    });
}

TEST_F(Program, NameDialogSetsTheNameBeforeItsFirstDot) {
    start();
    TabControl1_Page1& page = dialog->OTPTABCONTROL1_PAGE1();
    platform::answerNextFileDialog("/books/War.and.Peace.fb2");
    page.PBIN();
    answerNameDialog(nullptr, Qt::Key_Escape); // cancelled: the old name, cut at its first "."
    page.PBOUTN();
    EXPECT_EQ(shownOutput(), "/books/War.htm");
    answerNameDialog("book.htm", Qt::Key_Return); // typing replaces the selected old name
    page.PBOUTN();
    EXPECT_EQ(shownOutput(), "/books/book.htm");
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        QTest::keyClick(dialog->findChild<QLineEdit*>("EDIT"), Qt::Key_Delete);
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    page.PBOUTN();
    EXPECT_EQ(shownOutput(), "/books/book.htm"); // an empty name keeps the old one
}

TEST_F(Program, ANameEndingInEpubMakesAnEpub) {
    start();
    const std::string book = writeBook();
    platform::answerNextFileDialog(book);
    TabControl1_Page1& page = dialog->OTPTABCONTROL1_PAGE1();
    page.PBIN();
    answerNameDialog("Book.EPUB", Qt::Key_Return);
    page.PBOUTN();
    EXPECT_EQ(shownOutput(), dir.path("books/Book.epub"));
    BoxWatcher boxes;
    click(page1("OKBUTTON"));
    EXPECT_EQ(boxes.texts, std::vector<std::string>{kFinished});
    EXPECT_EQ(readFile(dir.path("books/Book.epub")).substr(30, 28), "mimetypeapplication/epub+zip");
    EXPECT_FALSE(std::filesystem::exists(dir.path("books/Paper.jpg"))); // the reader sets the page
    answerNameDialog("Book.htm", Qt::Key_Return);
    page.PBOUTN();
    EXPECT_EQ(shownOutput(), dir.path("books/Book.htm"));
}

TEST_F(Program, StartButtonRunsTheConversionWithTheSettingsPageDisabled) {
    start();
    const std::string book = writeBook();
    platform::answerNextFileDialog(book);
    dialog->OTPTABCONTROL1_PAGE1().PBIN();
    BoxWatcher boxes;
    std::string stateAtEnd;
    boxes.onBox = [&](const platform::MessageBoxRequest& request) {
        stateAtEnd = page1<QPushButton>("OKBUTTON")->text().toStdString() + (dialog->LGO() ? " running" : "") +
                     (box("CB1")->isEnabled() || page3("CBLANG")->isEnabled() ? " enabled" : " disabled");
        return request.defaultButton;
    };
    click(page1("OKBUTTON"));
    EXPECT_EQ(boxes.texts, std::vector<std::string>{kFinished});
    EXPECT_EQ(stateAtEnd, "Стоп! running disabled");
    EXPECT_EQ(page1<QPushButton>("OKBUTTON")->text(), QString::fromUtf8("Выполнить конвертирование"));
    EXPECT_FALSE(dialog->LGO());
    EXPECT_TRUE(box("CB1")->isEnabled());
    EXPECT_TRUE(page3("CBLANG")->isEnabled());
    EXPECT_FALSE(box("CB7")->isChecked());
    EXPECT_NE(readFile(dir.path("books/book.HTM")).find("Paragraph 1999"), std::string::npos);
    EXPECT_EQ(readFile(dir.path("books/Paper.jpg")), "picture"); // the background is on by default
}

TEST_F(Program, AfterARunTheDependencyRulesHoldAgain) {
    start();
    box("CB2")->click(); // pictures off: their two options are greyed
    box("CB6")->click();
    platform::answerNextFileDialog(writeBook());
    dialog->OTPTABCONTROL1_PAGE1().PBIN();
    const std::string before = optionStates();
    EXPECT_EQ(before, "CB5+ CB2- CB7-x CB8-x CB4+ CB3- CB1+ CB6+ R1+ R2- R3- SLE=10");
    BoxWatcher boxes;
    click(page1("OKBUTTON"));
    EXPECT_EQ(boxes.texts, std::vector<std::string>{kFinished});
    EXPECT_EQ(optionStates(), before);
}

TEST_F(Program, StopAnsweredNoGoesOnAndYesEndsTheRun) {
    platform::Application::setEventInterval(0);
    start();
    platform::answerNextFileDialog(writeBook());
    dialog->OTPTABCONTROL1_PAGE1().PBIN();
    QWidget* button = page1("OKBUTTON");
    BoxWatcher boxes;
    int questions = 0;
    boxes.onBox = [&](const platform::MessageBoxRequest& request) {
        if (request.text != kStopQuestion) return request.defaultButton;
        // The button keeps its stop text while the run waits for the answer.
        EXPECT_EQ(page1<QPushButton>("OKBUTTON")->text(), QString::fromUtf8("Стоп!"));
        if (++questions == 1) {
            QTimer::singleShot(0, button, [button] { click(button); });
            return MessageButton::No;
        }
        return MessageButton::Yes;
    };
    QTimer::singleShot(0, button, [button] { click(button); });
    click(button);
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{kStopQuestion, kStopQuestion, kFinished}));
    EXPECT_FALSE(dialog->LGO());
    EXPECT_EQ(page1<QPushButton>("OKBUTTON")->text(), QString::fromUtf8("Выполнить конвертирование"));
    EXPECT_TRUE(box("CB1")->isEnabled());
    EXPECT_EQ(readFile(dir.path("books/book.HTM")).find("Paragraph 1999"), std::string::npos);
}

TEST_F(Program, ClosingDuringARunEndsItQuietlyAndSavesTheSettings) {
    platform::Application::setEventInterval(0);
    start();
    platform::answerNextFileDialog(writeBook());
    dialog->OTPTABCONTROL1_PAGE1().PBIN();
    QWidget* window = dialog->widget();
    BoxWatcher boxes;
    QTimer::singleShot(0, window, [window] { window->close(); });
    click(page1("OKBUTTON"));
    // The run has returned: no question, no end message, its files closed, the settings saved.
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->LGO());
    EXPECT_EQ(settings(), "TTFTFTFFFF*** 10F");
    const std::string html = readFile(dir.path("books/book.HTM"));
    EXPECT_NE(html.find("<HTML>"), std::string::npos);
    EXPECT_EQ(html.find("Paragraph 1999"), std::string::npos);
    dialog.reset();
    // Message boxes reach the user again once the window has gone.
    EXPECT_EQ(platform::setMessagePresenter(nullptr), &boxes);
    platform::setMessagePresenter(&boxes);
}

// Escape is pressed in the main dialog while a run goes on, then once more when it has ended.
TEST_F(Program, EscapeDuringARunAsksTheStopQuestionElseItClosesTheDialog) {
    platform::Application::setEventInterval(0);
    start();
    platform::answerNextFileDialog(writeBook());
    dialog->OTPTABCONTROL1_PAGE1().PBIN();
    QWidget* window = dialog->widget();
    BoxWatcher boxes;
    int questions = 0;
    boxes.onBox = [&](const platform::MessageBoxRequest& request) {
        if (request.text != kStopQuestion) return request.defaultButton;
        EXPECT_TRUE(dialog->isVisible());
        // The first question is answered No: the run goes on, and a second Escape asks again.
        if (++questions == 1) {
            QTimer::singleShot(0, window, [window] { QTest::keyClick(window, Qt::Key_Escape); });
            return MessageButton::No;
        }
        return MessageButton::Yes;
    };
    QTimer::singleShot(0, window, [window] { QTest::keyClick(window, Qt::Key_Escape); });
    click(page1("OKBUTTON"));
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{kStopQuestion, kStopQuestion, kFinished}));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->LGO());
    EXPECT_TRUE(std::filesystem::exists(dir.path("books/book.HTM")));
    EXPECT_FALSE(std::filesystem::exists(dir.path("PAPYRANT.INI")));

    // Without a run Escape is the close command: the settings are saved and the dialog ends.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(settings(), "TTFTFTFFFF*** 10F");
}

} // namespace
