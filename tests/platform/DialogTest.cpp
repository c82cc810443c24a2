// Dialog windows from templates: dialog units to pixels, the Win32-style dispatch a window sees, the
// controls' behaviour that the windows rely on, and the Qt side of the file dialogs and of dropped files.

#include "platform/Dialog.h"
#include "platform/DialogBackend.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/qt/QtDialogSupport.h"
#include "platform/qt/QtMessageBox.h"
#include "platform/qt/QtText.h"

#include "support/GuiTest.h"
#include "support/TempDir.h"

#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <gtest/gtest.h>

#include <chrono>

#include <sys/stat.h>

using namespace platform;

namespace {

TEST(DialogUnits, ConvertCornersWithRoundedMulDiv) {
    struct Case {
        int a, b, c, expected;
    };
    for (const Case& c : {Case{3, 6, 4, 5}, Case{1, 6, 4, 2}, Case{-1, 6, 4, -2}, Case{-3, 6, 4, -5}, Case{5, 12, 8, 8},
                          Case{141, 6, 4, 212}, Case{0, 7, 4, 0}, Case{1000000000, 6, 4, 1500000000}})
        EXPECT_EQ(mulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
    // Neighbours meet without a gap: the corners are converted, not the sizes.
    const Rect left = dialogUnitsToPixels({234, 15, 13, 12}, {6, 12});
    const Rect right = dialogUnitsToPixels({247, 15, 13, 12}, {6, 12});
    EXPECT_EQ(left.x + left.w, right.x);
    EXPECT_EQ(left.x, 351);
    EXPECT_EQ(left.w, 20);
    EXPECT_EQ(right.w, 19);
}

// A window that records what it is shown.
class Recorder final : public DialogWindow {
public:
    explicit Recorder(bool withCancelButton)
        : DialogWindow(makeTemplate(withCancelButton), nullptr, DialogMode::Modal) {
        onEvent(10, [this] { log += "method10 "; });
    }
    int Dispatch(const WindowEvent& event) override {
        log += event.message == WM_CLOSE ? "close " : "command" + std::to_string(event.id()) + " ";
        return DialogWindow::Dispatch(event);
    }
    std::string log;

protected:
    void BUTTONCLICK(Control& clicked) override { log += "click" + std::to_string(clicked.id()) + " "; }

private:
    static DialogTemplate makeTemplate(bool withCancelButton) {
        DialogTemplate dialog{"Recorder", {0, 0, 100, 60}, "Recorder", {}, DS_CAPTION, {}};
        dialog.controls.push_back({10, ControlKind::PushButton, "BUTTON", "Button", {5, 5, 40, 14}});
        dialog.controls.push_back({11, ControlKind::RadioButton, "R1", "One", {5, 20, 40, 10}});
        dialog.controls.push_back({12, ControlKind::RadioButton, "R2", "Two", {5, 30, 40, 10}});
        if (withCancelButton)
            dialog.controls.push_back({IDCANCEL, ControlKind::PushButton, "CANCEL", "Cancel", {50, 5, 40, 14}});
        return dialog;
    }
};

TEST(Dispatch, WindowSeesEveryMessageBeforeTheStandardHandling) {
    {
        Recorder window(false);
        window.Show();
        testsupport::click(testsupport::widgetNamed(window, "BUTTON"));
        EXPECT_EQ(window.log, "command10 method10 click10 ");
        // Escape without a cancel button is the close command, which ends the dialog.
        window.log.clear();
        QTest::keyClick(window.widget(), Qt::Key_Escape);
        EXPECT_EQ(window.log, "command2 close ");
        EXPECT_FALSE(window.isVisible());
    }
    {
        Recorder window(true);
        window.Show();
        // The close command of a dialog with a cancel button is that button's command.
        window.widget()->close();
        EXPECT_EQ(window.log, "close command2 click2 ");
    }
}

TEST(Controls, RadioButtonsAreExclusiveYetMayAllBeOff) {
    Recorder window(false);
    window.Show();
    auto* one = testsupport::widgetNamed<QRadioButton>(window, "R1");
    auto* two = testsupport::widgetNamed<QRadioButton>(window, "R2");
    EXPECT_FALSE(one->isChecked() || two->isChecked());
    one->click();
    two->click();
    EXPECT_FALSE(one->isChecked());
    EXPECT_TRUE(two->isChecked());
    two->click(); // a click on the selected one keeps it
    EXPECT_TRUE(two->isChecked());
    window.control(11)->setChecked(true);
    EXPECT_FALSE(two->isChecked());
    window.control(11)->setChecked(false);
    EXPECT_FALSE(one->isChecked() || two->isChecked());
}

TEST(Controls, TextsAreShownAsTheyStand) {
    // A sentence as long as the settings page's: Qt wrapped it into a box four lines high.
    const char* const kTip = "tip <DIR> x: all existing files will be overwritten without asking.";
    DialogTemplate dialog{"Texts", {0, 0, 200, 60}, "", {}, DS_CAPTION, {}};
    dialog.controls.push_back({1, ControlKind::FixedText, "TEXT", "a <b>c</b> <DIR>", {0, 0, 200, 10}, 0, kTip});
    dialog.controls.push_back({2,
                               ControlKind::HyperLink,
                               "LINK",
                               "<i> <A HREF=\"https://example.org/?a&b\">=Link=</A>  end",
                               {0, 20, 200, 10}});
    dialog.controls.push_back({3, ControlKind::Edit, "EDIT", "", {0, 40, 100, 12}});
    DialogWindow window(dialog, nullptr, DialogMode::Modeless);
    EXPECT_EQ(testsupport::widgetNamed<QLabel>(window, "TEXT")->text(), "a <b>c</b> <DIR>");
    EXPECT_EQ(testsupport::widgetNamed(window, "TEXT")->toolTip(), kTip);
    EXPECT_EQ(testsupport::widgetNamed<QLabel>(window, "LINK")->text().toStdString(),
              "&lt;i&gt; <a href=\"https://example.org/?a&amp;b\">=Link=</a>&nbsp; end");
    // The tooltip box shows the text on one line, as it stands.
    QWidget* text = testsupport::widgetNamed(window, "TEXT");
    window.Show();
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), text->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(text, &help);
    QLabel* tip = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "qtooltip_label" && top->isVisible()) tip = qobject_cast<QLabel*>(top);
    ASSERT_TRUE(tip);
    QTextDocument shown;
    shown.setHtml(tip->text());
    EXPECT_EQ(shown.toPlainText().replace(QChar::Nbsp, ' '), kTip);
    EXPECT_LT(tip->height(), 2 * tip->fontMetrics().height());
    QToolTip::hideText();
    // Bytes in the legacy code page come back as they were set.
    window.control(3)->setText("\xcf\xf3\xf2\xfc/\xea\xed\xe8\xe3\xe0.fb2");
    EXPECT_EQ(window.control(3)->text(), "\xcf\xf3\xf2\xfc/\xea\xed\xe8\xe3\xe0.fb2");
    EXPECT_EQ(testsupport::widgetNamed<QLineEdit>(window, "EDIT")->text(), QString::fromUtf8("Путь/книга.fb2"));
}

class Dropping final : public DialogWindow {
public:
    Dropping() : DialogWindow({"Dropping", {0, 0, 100, 60}, "", {}, DS_CAPTION, {}}, nullptr, DialogMode::Modeless) {
        acceptDroppedFiles();
    }
    std::vector<std::string> dropped;

protected:
    void FilesDropped(const std::vector<std::string>& paths) override { dropped = paths; }
};

TEST(Controls, FilesDroppedFromAFileManagerReachTheWindow) {
    Dropping window;
    window.Show();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/books/War and Peace.fb2"), QUrl("https://example.org/x.fb2")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.widget(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.widget(), &drop);
    EXPECT_EQ(window.dropped, std::vector<std::string>{"/books/War and Peace.fb2"});
}

TEST(FileDialogs, OpenFileFilterMatchesRegardlessOfCase) {
    QStringList filters;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        filters = dialog->nameFilters();
        dialog->reject();
    });
    EXPECT_EQ(openFileDialog(nullptr, {{"FB2 - Files FictionBook (*.FB2)", "*.FB2"}}), "");
    ASSERT_EQ(filters.size(), 1);
    const QStringList patterns = filters[0].section('(', -1).chopped(1).split(' ');
    for (const char* name : {"book.fb2", "BOOK.FB2", "Book.Fb2"}) EXPECT_TRUE(QDir::match(patterns, name)) << name;
    EXPECT_FALSE(QDir::match(patterns, "book.fb2.zip"));
}

// A name that is not UTF-8 (a Windows-1251 byte in a book's or folder's name) is listed by Qt with U+FFFD
// in place of the byte; choosing it gives the file's own name, not one that does not exist.
TEST(FileDialogs, ANameThatIsNotUtf8IsChosenAsItIs) {
    testsupport::TempDir dir;
    dir.write("kn\xE8ga.fb2", "book");
    dir.write("Мир.fb2", "book");
    ::mkdir(dir.path("p\xE0pka").c_str(), 0700);
    for (const char* name : {"kn\xE8ga.fb2", "Мир.fb2", "p\xE0pka"}) {
        SCOPED_TRACE(name);
        const bool folder = name[0] == 'p';
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            dialog->selectFile(QFile::decodeName(name));
            QMetaObject::invokeMethod(dialog, "accept");
        });
        // Whatever Qt opened instead (a message that the file does not exist), and the file dialog that
        // then stays open, are closed.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) modal->reject();
        });
        closer.start(300);
        const std::string chosen = folder ? folderDialog(nullptr, "", dir.folder())
                                          : openFileDialog(nullptr, {{"FB2 (*.FB2)", "*.FB2"}}, dir.folder());
        EXPECT_EQ(chosen, dir.path(name));
    }
}

// Over an owner in a corner of the screen the file dialog stays on the screen, its title bar and
// borders too: it was kept inside by its own size alone, and its frame's lower part (in openbox some
// 20 pixels with the buttons' margin) went below the screen's edge.
TEST(FileDialogs, OverAWindowInACornerTheDialogAndItsFrameStayOnTheScreen) {
    DialogWindow owner({"Owner", {0, 0, 100, 60}, "Owner", {}, DS_CAPTION, {}}, nullptr, DialogMode::Modeless);
    owner.Show();
    const QRect area = screenArea(owner.widget());
    owner.widget()->move(area.right() - 50, area.bottom() - 30);
    const Rect margins = dialogBackend()->frameMargins();
    ASSERT_GT(margins.y, 0);
    for (const bool folder : {false, true}) {
        QRect framed;
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_TRUE(dialog);
            framed = QRect(dialog->pos(), dialog->size() + QSize(margins.x + margins.w, margins.y + margins.h));
            dialog->close();
        });
        if (folder)
            folderDialog(&owner, "Folder", "");
        else
            openFileDialog(&owner, {{"FB2 (*.FB2)", "*.FB2"}});
        EXPECT_TRUE(area.contains(framed))
            << folder << ": " << framed.x() << "," << framed.y() << " " << framed.width() << "x" << framed.height();
    }
}

// A check box on a frame's top edge: the frame's line is left out behind its box and text (else the
// text looks struck out), and drawn elsewhere.
TEST(Controls, FrameLineStopsBehindACheckBoxOnItsEdge) {
    DialogTemplate dialog{"Framed", {0, 0, 200, 60}, "", {}, DS_CAPTION, {}};
    dialog.controls = {{1, ControlKind::GroupBox, "FRAME", "", {4, 10, 190, 40}},
                       {2, ControlKind::CheckBox, "CHECK", "Convert binary elements", {12, 9, 120, 11}}};
    DialogWindow window(dialog, nullptr, DialogMode::Modeless);
    window.Show();
    QWidget* frame = testsupport::widgetNamed(window, "FRAME");
    QWidget* check = testsupport::widgetNamed(window, "CHECK");
    const QImage drawn = frame->grab().toImage();
    const QRgb line = frame->palette().color(QPalette::Mid).rgb();
    int row = -1; // the frame's top line: the first row drawn in the line's colour at the right end
    for (int y = 0; y < drawn.height() && row < 0; ++y)
        if (drawn.pixel(drawn.width() - 3, y) == line) row = y;
    ASSERT_GE(row, 0);
    const int textStart = check->x() - frame->x() + 20,
              textEnd = check->x() - frame->x() + check->sizeHint().width() - 2;
    int hidden = 0, shown = 0;
    for (int x = 1; x < drawn.width() - 1; ++x) {
        const bool behind = x >= textStart && x < textEnd;
        if (drawn.pixel(x, row) == line) (behind ? hidden : shown)++;
    }
    EXPECT_EQ(hidden, 0);
    EXPECT_GT(shown, drawn.width() / 3);
}

// What a screen reader hears of a control: its role and name.
std::string heard(QObject* object) {
    QAccessibleInterface* control = QAccessible::queryAccessibleInterface(object);
    if (!control) return "nothing";
    return std::to_string(int(control->role())) + " " + control->text(QAccessible::Name).toStdString();
}
std::string expected(QAccessible::Role role, const std::string& name) { return std::to_string(int(role)) + " " + name; }

TEST(Accessibility, EveryControlHasItsRoleAndItsVisibleTextAsName) {
    DialogTemplate dialog{"Named", {0, 0, 200, 150}, "Named", {}, DS_CAPTION, {}};
    dialog.controls = {
        {1, ControlKind::PushButton, "BUTTON", "&Start", {5, 5, 40, 14}},
        {2, ControlKind::CheckBox, "CHECK", "Overwrite", {50, 5, 60, 10}},
        {3, ControlKind::RadioButton, "RADIO", "At the start", {120, 5, 60, 10}},
        {4, ControlKind::FixedText, "LABEL", "Language:", {5, 25, 40, 10}},
        {5, ControlKind::ComboBox, "LIST", "", {50, 24, 80, 40}},
        {6, ControlKind::Edit, "INDENT", "10", {5, 43, 20, 12}},
        {7, ControlKind::FixedText, "INDENTLABEL", "Indents before an epigraph", {30, 44, 120, 10}},
        {8, ControlKind::GroupBox, "FRAME", "Source file", {0, 58, 200, 30}},
        {9, ControlKind::Edit, "SOURCE", "", {5, 70, 150, 12}},
        {10, ControlKind::GroupBox, "TOTALFRAME", "Total", {0, 90, 200, 30}},
        {11, ControlKind::ProgressBar, "BAR", "", {5, 102, 150, 10}},
        {12, ControlKind::HyperLink, "LINK", "See <A HREF=\"https://example.org/\">the site</A>", {5, 125, 150, 10}},
        {13, ControlKind::TabControl, "TABS", "", {160, 20, 40, 30}},
    };
    DialogWindow window(dialog, nullptr, DialogMode::Modeless);
    DialogWindow page({"Page", {0, 0, 30, 20}, "", {}, DS_CHILD, {}}, &window, DialogMode::Child);
    window.appendPage(*window.control(13), page, "&Options");
    window.Show();
    const auto named = [&](const char* name) { return testsupport::widgetNamed(window, name); };
    struct Case {
        const char* control;
        std::string heard;
    };
    const Case cases[] = {
        {"BUTTON", expected(QAccessible::Button, "Start")},
        {"CHECK", expected(QAccessible::CheckBox, "Overwrite")},
        {"RADIO", expected(QAccessible::RadioButton, "At the start")},
        {"LABEL", expected(QAccessible::StaticText, "Language:")},
        {"LIST", expected(QAccessible::ComboBox, "Language:")},
        // The label beside an edit names it, whichever side it is on; else the frame round it.
        {"INDENT", expected(QAccessible::EditableText, "Indents before an epigraph")},
        {"SOURCE", expected(QAccessible::EditableText, "Source file")},
        {"FRAME", expected(QAccessible::Grouping, "Source file")},
        {"BAR", expected(QAccessible::ProgressBar, "Total")},
        {"LINK", expected(QAccessible::Link, "See the site")},
    };
    for (const Case& c : cases) EXPECT_EQ(heard(named(c.control)), c.heard) << c.control;
    QAccessibleInterface* tabs = QAccessible::queryAccessibleInterface(named("TABS")->findChild<QTabBar*>());
    ASSERT_TRUE(tabs && tabs->childCount() >= 1); // the tab, then the bar's scroll buttons
    EXPECT_EQ(tabs->child(0)->role(), QAccessible::PageTab);
    EXPECT_EQ(tabs->child(0)->text(QAccessible::Name), "Options");
    EXPECT_EQ(heard(page.widget()).substr(heard(page.widget()).find(' ')), " Options");

    // Names follow the texts (a language change).
    window.control(7)->setText("Einzüge");
    window.control(10)->setText("Gesamt");
    EXPECT_EQ(heard(named("INDENT")), expected(QAccessible::EditableText, "Einzüge"));
    EXPECT_EQ(heard(named("BAR")), expected(QAccessible::ProgressBar, "Gesamt"));
    // Radio buttons stay one group that a program may still clear.
    window.control(3)->setChecked(true);
    window.control(3)->setChecked(false);
    EXPECT_FALSE(window.control(3)->isChecked());
}

// A window that removes its own controls from their event methods.
class SelfRemoving final : public DialogWindow {
public:
    SelfRemoving()
        : DialogWindow({"SelfRemoving",
                        {0, 0, 100, 60},
                        "",
                        {},
                        DS_CAPTION,
                        {{1, ControlKind::PushButton, "BUTTON", "Remove me", {5, 5, 50, 14}},
                         {2, ControlKind::ComboBox, "LIST", "", {5, 25, 50, 40}}}},
                       nullptr, DialogMode::Modeless) {
        control(2)->addItem("one", "1");
        control(2)->addItem("two", "2");
        onEvent(1, [this] { removeControl(*control(1)); });
        onEvent(2, [this] { removeControl(*control(2)); });
    }
};

TEST(Controls, AControlRemovedFromItsOwnSignalGoesWhenTheEventsNextRun) {
    SelfRemoving window;
    window.Show();
    QPointer<QWidget> button = testsupport::widgetNamed(window, "BUTTON");
    QPointer<QComboBox> list = testsupport::widgetNamed<QComboBox>(window, "LIST");
    testsupport::click(button);
    list->setCurrentIndex(1); // the user's choice: a selection change
    EXPECT_EQ(window.control(1), nullptr);
    EXPECT_EQ(window.control(2), nullptr);
    // Still there while their signals may run, but hidden and no longer found by name.
    ASSERT_TRUE(button && list);
    EXPECT_FALSE(button->isVisible() || list->isVisible());
    EXPECT_EQ(testsupport::widgetNamed(window, "BUTTON"), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(button || list);
}

// A window object that its own button's event method destroys.
class SelfDestroying final : public DialogWindow {
public:
    explicit SelfDestroying(std::unique_ptr<SelfDestroying>& holder)
        : DialogWindow({"SelfDestroying",
                        {0, 0, 100, 60},
                        "",
                        {},
                        DS_CAPTION,
                        {{1, ControlKind::PushButton, "BUTTON", "Close", {5, 5, 50, 14}}}},
                       nullptr, DialogMode::Modeless) {
        onEvent(1, [&holder] { holder.reset(); });
    }
};

TEST(Controls, AWindowDestroyedByItsOwnEventMethodGoesSafely) {
    std::unique_ptr<SelfDestroying> window;
    window = std::make_unique<SelfDestroying>(window);
    window->Show();
    QPointer<QWidget> shown = window->widget();
    testsupport::click(testsupport::widgetNamed(*window, "BUTTON"));
    EXPECT_FALSE(window);
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(shown);
}

TEST(FileDialogs, OpenOverTheirOwnerOrCentredOnTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    Recorder owner(false);
    owner.move(screen.x() + 40, screen.y() + 30);
    for (const bool shown : {true, false}) {
        if (shown) owner.Show();
        QRect placed;
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_TRUE(dialog);
            // Placed with its title bar and borders (the offscreen windows have none of their own).
            const Rect margins = dialogBackend()->frameMargins();
            placed = QRect(dialog->pos(), dialog->size() + QSize(margins.x + margins.w, margins.y + margins.h));
            qobject_cast<QDialog*>(dialog)->reject();
        });
        openFileDialog(&owner, {{"Texts", "*.TXT"}});
        SCOPED_TRACE(shown ? "over a shown owner" : "without a shown owner");
        const QRect over = shown ? owner.widget()->frameGeometry() : screen;
        // Centred (as far as the screen allows) and large enough for its columns.
        EXPECT_TRUE(screen.contains(placed)) << placed.x() << "," << placed.y();
        EXPECT_GE(placed.width(),
                  std::min(QFontMetrics(QApplication::font()).averageCharWidth() * 100, screen.width() * 8 / 10));
        if (placed.width() < screen.width() * 8 / 10) {
            EXPECT_NEAR(placed.center().x(), over.center().x(), 2);
        }
        if (!shown) {
            EXPECT_NEAR(placed.center().y(), over.center().y(), 2);
        }
        owner.widget()->hide();
    }
}

// A short message under a long caption: the box is as wide as the title bar needs for the caption, its
// icon and its buttons, where Qt alone left the caption cut short ("Infor...ation").
TEST(MessageBoxes, AreWideEnoughForTheirCaption) {
    useQtMessageBoxes(true);
    for (const std::string caption : {"Information", "Information about the conversion of the book"}) {
        int width = 0;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            width = box->width();
            box->accept();
        });
        infoBox(nullptr, caption, "Done.");
        EXPECT_GE(width, captionLeastWidth(QString::fromStdString(caption))) << caption;
    }
    useQtMessageBoxes(false);
}

// A folder name longer than the box is wide: the box breaks it where it has to, and nothing of it is
// cut off at the box's edge (the path in the question whether to replace a file was). The breaks are
// invisible: the text is the message as written.
TEST(MessageBoxes, ShowAPathWithAnOverlongNameWhole) {
    useQtMessageBoxes(true);
    const std::string path = "/books/" + std::string(300, 'x') + "/book.htm";
    const std::string text = "File " + path + " exists. Replace it?";
    bool fits = false, onScreen = false;
    QString shown;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_TRUE(label);
        const QRect needed =
            label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 100000), Qt::TextWordWrap, label->text());
        fits = needed.width() <= label->width() && needed.height() <= label->height();
        onScreen = box->width() <= screenArea(box).width();
        shown = label->text().remove(QChar(0x200B));
        box->accept();
    });
    infoBox(nullptr, "Replace", text);
    EXPECT_TRUE(fits);
    EXPECT_TRUE(onScreen);
    EXPECT_EQ(shown.toStdString(), text);
    useQtMessageBoxes(false);
}

// A message of thousands of lines or of a megabyte (a name from a book) keeps the box within the screen,
// its buttons in reach, and is shown at once: its start and its end (where a question stands), the
// message itself under the details button.
TEST(MessageBoxes, KeepAnOverlongMessageWithinTheScreen) {
    useQtMessageBoxes(true);
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"lines", "First line\n" + std::string(3000, '\n') + "Replace it?"},
        {"a megabyte", "Tag " + std::string(1 << 20, 'x') + " does not match. Replace it?"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        bool onScreen = false;
        QString shown, details;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            onScreen = box->height() <= screenArea(box).height() && box->width() <= screenArea(box).width();
            shown = box->text().remove(QChar(0x200B));
            details = box->detailedText();
            box->accept();
        });
        const auto start = std::chrono::steady_clock::now();
        infoBox(nullptr, "Query", text);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_TRUE(onScreen);
        EXPECT_TRUE(shown.startsWith(QString::fromStdString(text.substr(0, 4))));
        EXPECT_TRUE(shown.endsWith(QStringLiteral("Replace it?")));
        EXPECT_LE(shown.size(), 2100);
        EXPECT_TRUE(details.startsWith(QString::fromStdString(text.substr(0, 100))));
    }
    useQtMessageBoxes(false);
}

} // namespace
