// The desktop program as a desktop user and a screen reader meet it: a window of its own with its icons,
// every control's role and name, Qt's own dialogs in the interface language, the language choice, the
// about dialog and the splash screen.

#include "ProgramTestSupport.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWindow>

using namespace programtest;

namespace {

TEST_F(Program, MainDialogIsAWindowOfItsOwnWithBothIcons) {
    start();
    QWidget* window = dialog->widget();
    EXPECT_EQ(window->windowType(), Qt::Window); // not a dialog owned by another window
    EXPECT_FALSE(window->parentWidget());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    const QList<QSize> sizes = window->windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
}

// What a screen reader hears of a control: its role and its name.
std::string heard(QObject* control) {
    QAccessibleInterface* seen = QAccessible::queryAccessibleInterface(control);
    if (!seen) return "nothing";
    return std::to_string(int(seen->role())) + " " + seen->text(QAccessible::Name).toStdString();
}
std::string as(QAccessible::Role role, const char* name) { return std::to_string(int(role)) + " " + name; }

TEST_F(Program, ScreenReadersHearEveryControlsRoleAndName) {
    start();
    struct Case {
        const char* control;
        std::string heard;
    };
    const Case conversion[] = {
        {"SLEIN", as(QAccessible::EditableText, "Исходный файл (.FB2)")},
        {"PBIN", as(QAccessible::Button, "...")},
        {"SLEOUT", as(QAccessible::EditableText, "Результирующий файл (.HTM)")},
        {"PBTOC", as(QAccessible::ProgressBar, "Создание HTM")},
        {"PBALL", as(QAccessible::ProgressBar, "Всего")},
        {"OKBUTTON", as(QAccessible::Button, "Выполнить конвертирование")},
    };
    for (const Case& c : conversion) EXPECT_EQ(heard(page1(c.control)), c.heard) << c.control;
    const Case settings[] = {
        {"CB2", as(QAccessible::CheckBox, "Конвертировать бинарные элементы")},
        {"SLE", as(QAccessible::EditableText, "Количество отступов слева для эпиграфа")},
        {"RADIOBUTTON2", as(QAccessible::RadioButton, "Отдельным файлом")},
    };
    for (const Case& c : settings) EXPECT_EQ(heard(page3(c.control)), c.heard) << c.control;
    EXPECT_EQ(heard(widgetNamed(*dialog, "CANCELBUTTON")), as(QAccessible::Button, "Выход"));
    // A list is named by its choice; its label is its label relation.
    QAccessibleInterface* languages = QAccessible::queryAccessibleInterface(page3("CBLANG"));
    const auto labels = languages->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0].first->text(QAccessible::Name), QString::fromUtf8("Язык (Language):"));

    // Every control of the four windows has a role of its kind and a name; pictures are images.
    HelpAbout about(dialog.get(), "");
    const std::map<std::string, QAccessible::Role> roles = {
        {"QPushButton", QAccessible::Button},       {"QCheckBox", QAccessible::CheckBox},
        {"QRadioButton", QAccessible::RadioButton}, {"QLineEdit", QAccessible::EditableText},
        {"QComboBox", QAccessible::ComboBox},       {"QProgressBar", QAccessible::ProgressBar},
        {"QTabWidget", QAccessible::Client},        {"QGroupBox", QAccessible::Grouping},
        {"QLabel", QAccessible::StaticText},
    };
    for (const platform::DialogWindow* window :
         {static_cast<const platform::DialogWindow*>(dialog.get()),
          static_cast<const platform::DialogWindow*>(&dialog->OTPTABCONTROL1_PAGE1()),
          static_cast<const platform::DialogWindow*>(&dialog->OTPTABCONTROL1_PAGE3()),
          static_cast<const platform::DialogWindow*>(&about)})
        for (QWidget* control : window->widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (control->objectName().isEmpty()) continue;
            QAccessibleInterface* seen = QAccessible::queryAccessibleInterface(control);
            ASSERT_TRUE(seen);
            const std::string qtClass = control->metaObject()->className();
            const std::string name = control->objectName().toStdString();
            if (name == "FI" || name == "PICTURE") {
                EXPECT_EQ(seen->role(), QAccessible::Graphic) << name;
            } else if (name == "LINK") {
                EXPECT_EQ(seen->role(), QAccessible::Link);
            } else if (roles.count(qtClass)) {
                EXPECT_EQ(seen->role(), roles.at(qtClass)) << name;
            }
            // The tab control (its tabs have names) and rules between rows have none.
            if (qtClass != "QTabWidget" && qtClass != "QFrame") {
                EXPECT_FALSE(seen->text(QAccessible::Name).isEmpty()) << name;
            }
        }

    // Names follow the language.
    dir.write("TST.lng", "LANGUAGE = TST, Test\n300023 = Epigraph indents\n200016 = All of it\n");
    start();
    page3<QComboBox>("CBLANG")->setCurrentIndex(page3<QComboBox>("CBLANG")->findText("Test"));
    EXPECT_EQ(heard(page3("SLE")), as(QAccessible::EditableText, "Epigraph indents"));
    EXPECT_EQ(heard(page1("PBALL")), as(QAccessible::ProgressBar, "All of it"));
}

// The pictures and the frames without a title have names in the interface language: the main dialog's
// icon, the frames round the binary elements' options and round the layouts of the contents, the about
// dialog's picture. They had none.
TEST_F(Program, PicturesAndFramesWithoutATitleHaveNames) {
    std::filesystem::copy_file(PAPYRANT_ENG_LNG, dir.path("ENG.lng"));
    start();
    struct Case {
        const char* control;
        QAccessible::Role role;
        const char* russian;
        const char* english;
    };
    const Case cases[] = {
        {"FI", QAccessible::Graphic, "Значок программы", "Program icon"},
        {"GROUPBOX5", QAccessible::Grouping, "Бинарные элементы", "Binary elements"},
        {"RADIOBUTTONGROUP1", QAccessible::Grouping, "Расположение оглавления", "Contents layout"},
        {"PICTURE", QAccessible::Graphic, "Papyrant: конвертор книг FB2 в HTML", "Papyrant: FB2 e-books to HTML"},
    };
    for (const bool english : {false, true}) {
        if (english) page3<QComboBox>("CBLANG")->setCurrentIndex(page3<QComboBox>("CBLANG")->findText("English"));
        HelpAbout about(dialog.get(), "");
        for (const Case& c : cases) {
            QWidget* control =
                widgetNamed(*dialog, c.control) ? widgetNamed(*dialog, c.control) : widgetNamed(about, c.control);
            EXPECT_EQ(heard(control), as(c.role, english ? c.english : c.russian));
        }
    }
}

// The book's and the output's fields are read-only text to screen readers: their text is read, selected
// and copied, but they are not editable and offer no editing. They were reported editable and read-only
// at once, and a screen reader could replace the book's name. The indent field is editable text.
TEST_F(Program, ReadOnlyFieldsAreReadOnlyTextToScreenReaders) {
    start();
    dialog->OTPTABCONTROL1_PAGE1().chooseSource("/books/War.fb2");
    const struct {
        QLineEdit* field;
        bool readOnly;
    } cases[] = {
        {page1<QLineEdit>("SLEIN"), true}, {page1<QLineEdit>("SLEOUT"), true}, {page3<QLineEdit>("SLE"), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field->objectName().toStdString());
        QAccessibleInterface* seen = QAccessible::queryAccessibleInterface(c.field);
        EXPECT_EQ(seen->role(), QAccessible::EditableText);
        EXPECT_EQ(seen->state().readOnly, c.readOnly);
        EXPECT_EQ(seen->state().editable, !c.readOnly);
        EXPECT_EQ(seen->editableTextInterface() == nullptr, c.readOnly);
        EXPECT_EQ(seen->text(QAccessible::Value), c.field->text());
        QAccessibleTextInterface* text = seen->textInterface();
        ASSERT_TRUE(text);
        EXPECT_EQ(text->text(0, text->characterCount()), c.field->text());
    }
    QAccessibleTextInterface* book = QAccessible::queryAccessibleInterface(page1("SLEIN"))->textInterface();
    book->setSelection(0, 1, 7);
    EXPECT_EQ(page1<QLineEdit>("SLEIN")->selectedText(), "books/");
    int start = 0, end = 0;
    book->selection(0, &start, &end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(1, 7));
    EXPECT_EQ(book->textAtOffset(9, QAccessible::WordBoundary, &start, &end), "War");
}

// Every name and description screen readers get from the controls of the main dialog and its pages,
// one line per text, and those lines that hold Cyrillic.
std::vector<std::string> textsHeard(const MainDialog& dialog) {
    std::vector<std::string> texts;
    for (const platform::DialogWindow* window :
         {static_cast<const platform::DialogWindow*>(&dialog),
          static_cast<const platform::DialogWindow*>(&dialog.OTPTABCONTROL1_PAGE1()),
          static_cast<const platform::DialogWindow*>(&dialog.OTPTABCONTROL1_PAGE3())})
        for (QWidget* control : window->widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (control->objectName().isEmpty()) continue;
            QAccessibleInterface* seen = QAccessible::queryAccessibleInterface(control);
            for (const QAccessible::Text which : {QAccessible::Name, QAccessible::Description})
                texts.push_back(control->objectName().toStdString() +
                                (which == QAccessible::Name ? " name: " : " tip: ") + seen->text(which).toStdString());
        }
    return texts;
}
std::string russianTextsHeard(const MainDialog& dialog) {
    std::string russian;
    for (const std::string& text : textsHeard(dialog)) {
        const QString shown = QString::fromStdString(text);
        if (std::any_of(shown.begin(), shown.end(), [](QChar c) { return c.script() == QChar::Script_Cyrillic; }))
            russian += text + "\n";
    }
    return russian;
}

// English reaches every tooltip and description, at a start in English as after a switch to it, and
// the switch back brings back every Russian text. The frames round the progress bars kept their
// Russian tooltips.
TEST_F(Program, TooltipsAndDescriptionsFollowTheLanguage) {
    std::filesystem::copy_file(PAPYRANT_ENG_LNG, dir.path("ENG.lng"));
    dir.write("PAPYRANT.INI", "TTFTFTFFFF*** 10F");
    start();
    const std::vector<std::string> russian = textsHeard(*dialog);
    auto choose = [this](const char* language) {
        auto* languages = page3<QComboBox>("CBLANG");
        languages->setCurrentIndex(languages->findText(QString::fromUtf8(language)));
    };
    choose("English");
    EXPECT_EQ(russianTextsHeard(*dialog), "") << "after a switch";
    choose("По умолчанию (Default)");
    EXPECT_EQ(textsHeard(*dialog), russian);

    dir.write("PAPYRANT.INI", "TTFTFTFFFFENG 10F");
    start();
    EXPECT_EQ(russianTextsHeard(*dialog), "") << "at a start";
    EXPECT_EQ(page1("GBTOC")->toolTip().toStdString(), "Progress of the current stage");
    EXPECT_EQ(page1("GBALL")->toolTip().toStdString(), "Progress of the whole conversion");
}

// The Yes button of Qt's own message box, in the language Qt speaks now.
QString qtYes() {
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    return box.button(QMessageBox::Yes)->text();
}

TEST_F(Program, QtsOwnDialogsSpeakTheInterfaceLanguage) {
    std::filesystem::copy_file(PAPYRANT_ENG_LNG, dir.path("ENG.lng"));
    start();
    EXPECT_EQ(qtYes(), QString::fromUtf8("&Да")); // the built-in texts are Russian
    auto* languages = page3<QComboBox>("CBLANG");
    languages->setCurrentIndex(languages->findText("English"));
    EXPECT_EQ(qtYes(), "&Yes");
    languages->setCurrentIndex(0);
    EXPECT_EQ(qtYes(), QString::fromUtf8("&Да"));
    dialog.reset();
    platform::useToolkitLanguage({});
}

TEST_F(Program, LanguageChoiceRelabelsEveryWindowAtOnce) {
    dir.write("TST.lng", "LANGUAGE = TST, Test\n100001 = Test caption\n100005 = Main\n100006 = Options\n200021 = Go\n"
                         "200023 = Go tip\n300003 = Overwrite\n"
                         "300004 = Overwrite tip\n400027 = Newer versions at\n400028 = Welcome!\n");
    start();
    EXPECT_EQ(HelpAbout::linkText(), "Новые версии на сайте разработчика <A HREF=\"" + std::string(kProjectAddress) +
                                         "\">=Orvane=</A>  Добро пожаловать!");
    auto* languages = page3<QComboBox>("CBLANG");
    languages->setCurrentIndex(languages->findText("Test"));
    EXPECT_EQ(dialog->widget()->windowTitle(), "Test caption");
    auto* tabs = widgetNamed<QTabWidget>(*dialog, "TABCONTROL1");
    EXPECT_EQ(tabs->tabText(0), "Main");
    EXPECT_EQ(tabs->tabText(1), "Options");
    EXPECT_EQ(page1<QPushButton>("OKBUTTON")->text(), "Go");
    EXPECT_EQ(page1<QPushButton>("OKBUTTON")->toolTip(), "Go tip");
    // A text the file does not define keeps the built-in one.
    EXPECT_EQ(page1<QGroupBox>("GBALL")->title(), QString::fromUtf8("Всего"));
    EXPECT_EQ(box("CB5")->text(), "Overwrite");
    EXPECT_EQ(box("CB5")->toolTip(), "Overwrite tip");
    EXPECT_EQ(HelpAbout::linkText(),
              "Newer versions at <A HREF=\"" + std::string(kProjectAddress) + "\">=Orvane=</A>  Welcome!");
}

TEST_F(Program, AboutDialogShowsThePictureAndTheLinkAndEndsWithEnterOrEscape) {
    start();
    for (const int key : {Qt::Key_Return, Qt::Key_Escape}) {
        HelpAbout about(dialog.get(), "");
        auto* link = widgetNamed<QLabel>(about, "LINK");
        ASSERT_TRUE(link);
        EXPECT_TRUE(link->text().contains(QString::fromLatin1("<a href=\"") + kProjectAddress + "\">=Orvane=</a>"));
        EXPECT_EQ(link->geometry().bottom() + 1, about.clientSize().height - 5);
        EXPECT_TRUE(widgetNamed<QPushButton>(about, "PUSHBUTTON1")->isDefault());
        QWidget* window = about.widget();
        QTimer::singleShot(0, window, [window, key] { QTest::keyClick(window, Qt::Key(key)); });
        about.ShowModal();
        EXPECT_FALSE(about.isVisible());
    }
}

TEST_F(Program, AboutLinkWithoutABrowserShowsTheAddress) {
    start();
    BoxWatcher boxes;
    HelpAbout about(dialog.get(), "");
    about.Show();
    // Activated as a screen reader does it (the offscreen desktop has no browser).
    QAccessibleInterface* link = QAccessible::queryAccessibleInterface(widgetNamed(about, "LINK"));
    ASSERT_TRUE(link && link->actionInterface());
    EXPECT_EQ(link->role(), QAccessible::Link);
    link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Не удалось открыть браузер. Адрес сайта: " + std::string(kProjectAddress));
}

// The main dialog has no default button: Enter presses the button that has the focus and nothing else.
// Qt makes the first button that took the focus the default of its dialog, so Enter in the output
// field pressed the clear button and the chosen book was gone.
TEST_F(Program, EnterPressesOnlyTheFocusedButton) {
    start();
    QWidget* window = dialog->widget();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto sourceShown = [this] { return platform::fromDisplayText(page1<QLineEdit>("SLEIN")->text()); };
    QTest::mouseClick(page1("PBIND"), Qt::LeftButton); // takes the focus, hands it to the output field
    platform::answerNextFileDialog("/books/War.fb2");
    dialog->OTPTABCONTROL1_PAGE1().PBIN();
    ASSERT_TRUE(page1("SLEOUT")->hasFocus());
    QTest::keyClick(page1("SLEOUT"), Qt::Key_Return);
    QTest::keyClick(page1("SLEOUT"), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(sourceShown(), "/books/War.fb2");
    for (const QPushButton* button : window->findChildren<QPushButton*>()) // none looks like the default
        EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
    box("CB5")->setFocus();
    QTest::keyClick(box("CB5"), Qt::Key_Return);
    EXPECT_TRUE(box("CB5")->isChecked());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(sourceShown(), "/books/War.fb2");

    page1("PBIND")->setFocus();
    QTest::keyClick(page1("PBIND"), Qt::Key_Return);
    EXPECT_EQ(sourceShown(), "");
}

// A file manager's drop over the window, delivered as the window system does: Qt gives it to the
// control under it, else to the nearest window that takes drops.
bool dropFile(QWidget* window, QWidget* over, const std::string& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    data.setText(QString::fromStdString(path)); // file managers offer the path as text too
    const QPoint at = over->mapTo(window, over->rect().center());
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window->windowHandle(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window->windowHandle(), &drop);
    return drop.isAccepted();
}

// The book may be dropped anywhere on the window; the indent field on the settings page took the
// path as text (its digits-only check refused it) and the book was not chosen.
TEST_F(Program, ABookDroppedAnywhereOnTheWindowIsChosen) {
    start();
    QWidget* window = dialog->widget();
    auto* tabs = widgetNamed<QTabWidget>(*dialog, "TABCONTROL1");
    const struct {
        int page;
        const char* over;
    } cases[] = {{0, "SLEIN"}, {0, "GBALL"}, {1, "SLE"}, {1, "CB5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.over);
        tabs->setCurrentIndex(c.page);
        dialog->OTPTABCONTROL1_PAGE1().PBIND();
        QWidget* over = c.page == 0 ? page1(c.over) : page3(c.over);
        ASSERT_TRUE(dropFile(window, over, "/books/Dropped.fb2"));
        EXPECT_EQ(platform::fromDisplayText(page1<QLineEdit>("SLEIN")->text()), "/books/Dropped.fb2");
    }
    EXPECT_EQ(page3<QLineEdit>("SLE")->text(), "10");
}

// A file manager gives a name that is not UTF-8 (a Windows-1251 byte in the book's or its folder's name)
// percent-encoded in the address: the book is that file, byte for byte, not one with U+FFFD in its name.
TEST_F(Program, ABookDroppedWithANameThatIsNotUtf8IsThatFile) {
    start();
    const std::string folder = dir.path("p\xE0pka") + "/";
    const std::string book = folder + "kn\xE8ga.fb2";
    std::filesystem::create_directory(folder);
    dir.write("p\xE0pka/kn\xE8ga.fb2", "<FictionBook/>");
    QMimeData data;
    data.setUrls({QUrl::fromEncoded("file://" + QByteArray::fromStdString(book).toPercentEncoding("/"))});
    const QPoint at = page1("SLEIN")->mapTo(dialog->widget(), page1("SLEIN")->rect().center());
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog->widget()->windowHandle(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog->widget()->windowHandle(), &drop);
    EXPECT_EQ(dialog->OTPTABCONTROL1_PAGE1().control("SLEIN")->text(), book);
    EXPECT_EQ(dialog->COUTDIR(), folder);
    EXPECT_EQ(dialog->CNAMEFILE(), "kn\xE8ga");
    EXPECT_EQ(page1<QLineEdit>("SLEIN")->text().toStdString(),
              dir.path("pаpka") + "/knиga.fb2"); // shown as Windows-1251
    // UTF-8 names and the characters an address encodes come back as they were.
    for (const char* name : {"/books/Мир 100% #1?.fb2", "/books/a%E8b.fb2"}) {
        ASSERT_TRUE(dropFile(dialog->widget(), page1("SLEIN"), name));
        EXPECT_EQ(dialog->OTPTABCONTROL1_PAGE1().control("SLEIN")->text(), name);
    }
}

// Tab from OK reaches the link with the link selected, so Enter opens it rather than pressing OK
// (a label showed no selection until a second Tab, and Enter closed the dialog).
TEST_F(Program, AboutLinkIsOpenedWithTabAndEnter) {
    start();
    BoxWatcher boxes;
    HelpAbout about(dialog.get(), "");
    QWidget* window = about.widget();
    bool shownAfterEnter = false;
    // Keys go to the focused control, as the keyboard's do.
    auto press = [](Qt::Key key) {
        if (QWidget* focused = QApplication::focusWidget()) QTest::keyClick(focused, key);
    };
    QTimer::singleShot(0, window, [&] {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), widgetNamed(about, "LINK"));
        EXPECT_TRUE(widgetNamed<QLabel>(about, "LINK")->hasSelectedText());
        press(Qt::Key_Return);
        shownAfterEnter = about.isVisible();
        if (!shownAfterEnter) return;
        press(Qt::Key_Tab); // on to OK again
        EXPECT_EQ(QApplication::focusWidget(), widgetNamed(about, "PUSHBUTTON1"));
        press(Qt::Key_Escape);
    });
    about.ShowModal();
    EXPECT_TRUE(shownAfterEnter);
    // The offscreen desktop has no browser: the address is shown instead.
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Не удалось открыть браузер. Адрес сайта: " + std::string(kProjectAddress));
}

TEST_F(Program, SplashScreenIsOnTopAndClosesItself) {
    SplashScreen splash(nullptr, std::chrono::milliseconds(150), std::chrono::milliseconds(0));
    splash.SHOW();
    ASSERT_TRUE(splash.isVisible());
    EXPECT_TRUE(splash.widget()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(runEventsUntil([&] { return splash.isDestroyed(); }));
}

} // namespace
