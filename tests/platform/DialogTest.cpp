// Dialog windows from templates: dialog units to pixels, the Win32-style dispatch a window sees, the
// controls' behaviour that the windows rely on, and the Qt side of the file dialogs and of dropped files.

#include "platform/Dialog.h"
#include "platform/FileDialog.h"
#include "platform/qt/QtText.h"

#include "support/GuiTest.h"

#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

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
    DialogTemplate dialog{"Texts", {0, 0, 200, 60}, "", {}, DS_CAPTION, {}};
    dialog.controls.push_back(
        {1, ControlKind::FixedText, "TEXT", "a <b>c</b> <DIR>", {0, 0, 200, 10}, 0, "tip <DIR> x"});
    dialog.controls.push_back({2,
                               ControlKind::HyperLink,
                               "LINK",
                               "<i> <A HREF=\"https://example.org/?a&b\">=Link=</A>  end",
                               {0, 20, 200, 10}});
    dialog.controls.push_back({3, ControlKind::Edit, "EDIT", "", {0, 40, 100, 12}});
    DialogWindow window(dialog, nullptr, DialogMode::Modeless);
    EXPECT_EQ(testsupport::widgetNamed<QLabel>(window, "TEXT")->text(), "a <b>c</b> <DIR>");
    EXPECT_EQ(testsupport::widgetNamed(window, "TEXT")->toolTip(), "tip <DIR> x");
    EXPECT_EQ(testsupport::widgetNamed<QLabel>(window, "LINK")->text().toStdString(),
              "&lt;i&gt; <a href=\"https://example.org/?a&amp;b\">=Link=</a>&nbsp; end");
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

} // namespace
