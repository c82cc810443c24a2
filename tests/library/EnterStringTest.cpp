// The string input dialog driven through Qt (offscreen): the dialog is found as the active modal
// widget once it is up, its controls by object name.
#include "ui/EnterString.h"
#include "lang/Lang.h"
#include "platform/qt/Application.h"
#include "platform/qt/QtDialogs.h"
#include "support/SkipStatus.h"

#include "DialogTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>

// Readable values in failure messages.
void PrintTo(const QString& value, std::ostream* out) { *out << '"' << value.toStdString() << '"'; }
// Google Test finds these overloads when it prints a failed comparison of QString, QSize, QPoint
// or QRect.
void PrintTo(const QSize& value, std::ostream* out) { *out << value.width() << 'x' << value.height(); }
void PrintTo(const QPoint& value, std::ostream* out) { *out << '(' << value.x() << ", " << value.y() << ')'; }
void PrintTo(const QRect& value, std::ostream* out) {
    *out << '(' << value.x() << ", " << value.y() << ") " << value.width() << 'x' << value.height();
}

using platform::FontSpec;
using platform::TextSize;

using testsupport::child;
using testsupport::whenDialogOpens;

namespace {

const char* const kCaption = "Ввод имени результирующего файла";
const char* const kPrompt = "имя файла (можно без расширения)";
const char* const kDefault = "War.and.Peace";
const FontSpec kDialogFont{"MS Sans Serif", 8, false};

QWidget* focused() { return QApplication::focusWidget(); }

// The line height nH that the dialog's layout is built on: the text height of "Ок" plus 4 pixels.
int lineHeight() { return platform::dialogBackend()->textExtent("Ок", kDialogFont).height + 4; }
TextSize screen() { return platform::dialogBackend()->screenClientSize(); }

class EnterStringTest : public ::testing::Test {
protected:
    // Runs once before the suite. The language defaults 400005 and 400006 give the button texts
    // checked in the first test.
    static void SetUpTestSuite() {
        Orvane();
        AADD_LangDefault({"400005", "Ок"});
        AADD_LangDefault({"400006", "Отменить"});
    }
};

// The converter's call: default selected, typing replaces it, and each way of ending the dialog.
TEST_F(EnterStringTest, ConverterCallEndsAsTheUserChooses) {
    struct Case {
        const char* what;
        const char* typed;
        std::function<void(QDialog&)> end;
        std::string result;
        bool accepted;
    };
    // The focused widget is the edit field, as the first test checks.
    const auto key = [](Qt::Key k) { return [k](QDialog&) { QTest::keyClick(focused(), k); }; };
    // Escape, Cancel and the close box all return the default, even after typing, and report not
    // accepted.
    const std::vector<Case> cases = {
        {"Enter accepts the typed text", "Anna", key(Qt::Key_Return), "Anna", true},
        {"Enter without typing keeps the default", "", key(Qt::Key_Enter), kDefault, true},
        {"OK button", "Karenina", [](QDialog& d) { child<QPushButton>(d, "OK").click(); }, "Karenina", true},
        {"Escape returns the default", "xyz", key(Qt::Key_Escape), kDefault, false},
        {"cancel button", "xyz", [](QDialog& d) { child<QPushButton>(d, "CANCEL").click(); }, kDefault, false},
        {"close box", "xyz", [](QDialog& d) { d.close(); }, kDefault, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        whenDialogOpens([&c](QDialog& dialog) {
            auto& edit = child<QLineEdit>(dialog, "EDIT");
            EXPECT_EQ(dialog.objectName(), "EnterStrDlg");
            EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(kCaption));
            EXPECT_EQ(child<QLabel>(dialog, "PROMPT").text(), QString::fromUtf8(kPrompt));
            // Screen readers name the field by the prompt above it.
            EXPECT_EQ(QAccessible::queryAccessibleInterface(&edit)->text(QAccessible::Name),
                      QString::fromUtf8(kPrompt));
            EXPECT_EQ(child<QPushButton>(dialog, "OK").text(), "Ок");
            EXPECT_EQ(child<QPushButton>(dialog, "CANCEL").text(), "Отменить");
            // OK is the default button, so Enter typed in the edit field accepts.
            EXPECT_TRUE(child<QPushButton>(dialog, "OK").isDefault());
            EXPECT_EQ(focused(), &edit);
            // The whole default is selected, so typing "Anna" replaces it instead of being added
            // to it.
            EXPECT_EQ(edit.selectedText(), kDefault);
            QTest::keyClicks(focused(), c.typed);
            c.end(dialog);
        });
        // Starts opposite to the expected value, so the check fails unless the call sets it.
        bool accepted = !c.accepted;
        EXPECT_EQ(EnterString(nullptr, kCaption, kPrompt, kDefault, std::nullopt, &accepted), c.result);
        EXPECT_EQ(accepted, c.accepted);
    }
}

TEST_F(EnterStringTest, DefaultBytesAndEditTemplate) {
    // A default in Windows-1251 comes back byte for byte when it is accepted untouched.
    const std::string cp1251 = "\xc8\xec\xff";
    whenDialogOpens([](QDialog&) { QTest::keyClick(focused(), Qt::Key_Return); });
    EXPECT_EQ(EnterString(nullptr, "c", "p", cp1251), cp1251);

    whenDialogOpens([](QDialog&) {
        QTest::keyClicks(focused(), "12a34");
        QTest::keyClick(focused(), Qt::Key_Return);
    });
    // With the template "99-99" the typed "12a34" gives "12-34": 1 and 2 fill the first two
    // places, the letter is not taken, the dash comes from the template, and 3 and 4 fill the
    // rest.
    EXPECT_EQ(EnterString(nullptr, "c", "p", "", std::string("99-99")), "12-34");
}

TEST_F(EnterStringTest, CheckBoxStateTravelsAsBits) {
    // 5 is bits 0 and 2, so boxes 1 and 3 start checked.
    uint32_t state = 5;
    whenDialogOpens([](QDialog& dialog) {
        auto& first = child<QCheckBox>(dialog, "CHECKBOX1");
        EXPECT_EQ(first.text(), "A");
        EXPECT_TRUE(first.isChecked());
        EXPECT_FALSE(child<QCheckBox>(dialog, "CHECKBOX2").isChecked());
        EXPECT_TRUE(child<QCheckBox>(dialog, "CHECKBOX3").isChecked());
        EXPECT_EQ(dialog.findChild<QCheckBox*>("CHECKBOX4"), nullptr);
        // Clicked at x 8, on the box itself rather than its text.
        QTest::mouseClick(&first, Qt::LeftButton, {}, QPoint(8, first.height() / 2)); // on the box
        QTest::keyClick(focused(), Qt::Key_Escape);
    });
    bool accepted = true;
    EXPECT_EQ(EnterString(nullptr, "c", "p", kDefault, std::nullopt, &accepted, std::string("A;B;C"), &state),
              kDefault);
    EXPECT_FALSE(accepted);
    // Unchecking box 1 leaves bit 2 only, and the state comes back even though Escape cancelled
    // the dialog.
    EXPECT_EQ(state, 4u);

    // Every one of 32 boxes has its own bit, the 17th and 32nd included; a 33rd label gets no box.
    std::string labels;
    for (int i = 1; i <= 33; ++i) {
        if (i > 1) labels += ';';
        labels += std::to_string(i);
    }
    state = 0;
    whenDialogOpens([](QDialog& dialog) {
        EXPECT_EQ(dialog.findChild<QCheckBox*>("CHECKBOX33"), nullptr);
        child<QCheckBox>(dialog, "CHECKBOX17").click();
        child<QCheckBox>(dialog, "CHECKBOX32").click();
        child<QCheckBox>(dialog, "CHECKBOX2").click();
        child<QPushButton>(dialog, "OK").click();
    });
    EnterString(nullptr, "c", "p", "", std::nullopt, nullptr, labels, &state);
    // Box k is bit k - 1: box 17 is 1 << 16 and box 32 is 1 << 31.
    EXPECT_EQ(state, (1u << 16) | (1u << 31) | (1u << 1));
}

TEST_F(EnterStringTest, SizeFollowsTextsAndScreen) {
    const int nH = lineHeight();
    // The button height is one and a half lines.
    const int nBH = nH + nH / 2;
    const TextSize s = screen();
    const platform::Rect margins = platform::dialogBackend()->frameMargins();
    struct Case {
        const char* what;
        std::string prompt;
        std::optional<std::string> labels;
        int width;
        int blockHeight; // nB
    };
    // A short prompt gives a third of the screen and a long one half. The block height is (nH + 1)
    // per box plus 1: three boxes give (nH + 1) * 3 + 1, one box gives nH + 2, and empty label
    // text gives no box and 1.
    const std::vector<Case> cases = {
        {"short prompt: a third of the screen", "p", std::nullopt, s.width / 3, 0},
        {"long prompt: half the screen", std::string(2000, 'W'), std::nullopt, s.width / 2, 0},
        {"empty label text: one pixel", "p", std::string(), s.width / 3, 1},
        {"three check boxes", "p", std::string("A;B;C"), s.width / 3, (nH + 1) * 3 + 1},
        {"a long label widens beyond half the screen, not beyond the screen", "p", std::string(4000, 'W'),
         s.width - margins.x - margins.w, nH + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        whenDialogOpens([&c, nH, nBH, s, margins](QDialog& dialog) {
            // Two lines, the check box block and the buttons, plus fixed gaps of 23 pixels in all.
            const int height = 2 * nH + c.blockHeight + nBH + 23;
            EXPECT_EQ(dialog.size(), QSize(c.width, height));
            EXPECT_EQ(dialog.pos(), QPoint((s.width - c.width - margins.x - margins.w) / 2,
                                           (s.height - height - margins.y - margins.h) / 2));
            const auto& prompt = child<QLabel>(dialog, "PROMPT");
            EXPECT_EQ(prompt.geometry(), QRect(4, 4, c.width - 8, nH));
            EXPECT_FALSE(prompt.wordWrap()); // cut off at the edge, not wrapped into a sliver of a line
            // The edit field starts just below the prompt and is nH + 6 high, so it ends at 2 * nH
            // + 11.
            EXPECT_EQ(child<QLineEdit>(dialog, "EDIT").geometry(), QRect(4, nH + 5, c.width - 8, nH + 6));
            if (auto* box = dialog.findChild<QCheckBox*>("CHECKBOX2")) {
                // The boxes start at 2 * nH + 12 and are nH + 1 apart, so box 2 is one step below
                // box 1.
                EXPECT_EQ(box->geometry(), QRect(4, 2 * nH + 12 + nH + 1, c.width - 8, nH));
            }
            const auto& ok = child<QPushButton>(dialog, "OK");
            const auto& cancel = child<QPushButton>(dialog, "CANCEL");
            // 19 + nBH + 4 = 23 + nBH, so the buttons end 4 pixels above the dialog's bottom edge.
            EXPECT_EQ(ok.geometry().topLeft(), QPoint(4, 2 * nH + c.blockHeight + 19));
            EXPECT_EQ(ok.size(), QSize(cancel.width(), nBH));
            // OK starts at 4, so a gap of 4 pixels separates the two buttons.
            EXPECT_EQ(cancel.x(), ok.width() + 8);
            // Cancel is at least 12 pixels wider than its text.
            EXPECT_GE(cancel.width(), cancel.fontMetrics().horizontalAdvance(cancel.text()) + 12);
            dialog.close();
        });
        EnterString(nullptr, "c", c.prompt, "", std::nullopt, nullptr, c.labels);
    }
}

TEST_F(EnterStringTest, FontIsUsedAndThenCleared) {
    FontSpec font{"Courier New", 14, true};
    whenDialogOpens([](QDialog& dialog) {
        EXPECT_EQ(child<QLineEdit>(dialog, "EDIT").font().pointSizeF(), 14);
        EXPECT_TRUE(child<QPushButton>(dialog, "OK").font().bold());
        dialog.close();
    });
    EnterString(nullptr, "c", "p", "", std::nullopt, nullptr, std::nullopt, nullptr, &font);
    // After the call the font is back at its default values, so a given font lasts for one dialog
    // only.
    EXPECT_EQ(font.face, FontSpec{}.face);
    EXPECT_EQ(font.points, FontSpec{}.points);
    EXPECT_FALSE(font.bold);
}

// A modeless dialog of the program, to be the active window.
class Plain : public platform::DialogWindow {
public:
    Plain()
        : DialogWindow(platform::DialogTemplate{"Plain", {0, 0, 100, 50}, "plain", {}, platform::DS_CAPTION, {}},
                       nullptr, platform::DialogMode::Modeless) {}
};

TEST_F(EnterStringTest, TopWindowIsTheRegisteredOneElseTheActiveDialog) {
    // No window is registered or active yet.
    EXPECT_EQ(GetTopWindowObject(), nullptr);
    Plain active;
    active.Show();
    active.widget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(active.widget()));
    EXPECT_EQ(GetTopWindowObject(), &active);
    platform::Window registered;
    SetTopWindowObject(&registered);
    // A registered window comes before the active dialog, and clearing it with nullptr falls back
    // to the active dialog.
    EXPECT_EQ(GetTopWindowObject(), &registered);
    SetTopWindowObject(nullptr);
    EXPECT_EQ(GetTopWindowObject(), &active);

    // Without an owner the active dialog owns the input dialog.
    whenDialogOpens([&active](QDialog& dialog) {
        EXPECT_EQ(dialog.parentWidget(), active.widget());
        dialog.close();
    });
    // Every argument is left at its default, so there is no owner.
    EnterString();
    active.Destroy();
}

// Without the Qt dialogs the call returns the default text, reports not accepted and leaves the
// check box state alone, but it still resets the font.
TEST_F(EnterStringTest, WithoutWindowsItEndsAsCancelled) {
    platform::installQtDialogs(false);
    bool accepted = true;
    uint32_t state = 6;
    FontSpec font{"Arial", 20, true};
    EXPECT_EQ(EnterString(nullptr, "c", "p", "keep", std::nullopt, &accepted, std::string("A;B"), &state, &font),
              "keep");
    EXPECT_FALSE(accepted);
    EXPECT_EQ(state, 6u);
    EXPECT_EQ(font.points, FontSpec{}.points);
    EXPECT_EQ(GetTextDim(nullptr, "text", kDialogFont).width, 0);
    EXPECT_EQ(GetTopWindowObject(), nullptr);
    platform::installQtDialogs(true);
}

} // namespace

int main(int argc, char** argv) {
    // The QApplication must exist before any dialog or measurement, and the Qt dialogs stay
    // installed for the whole run of the tests.
    QApplication app(argc, argv);
    platform::applyFixedFont();
    platform::installQtDialogs(true);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = testsupport::withSkips(RUN_ALL_TESTS());
    platform::installQtDialogs(false);
    return result;
}
