// The choice dialog through the Qt backend (offscreen).
#include "ui/AskDlg.h"

#include "DialogTestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

using platform::FontSpec;
using platform::TextSize;
using testsupport::child;
using testsupport::whenDialogOpens;

namespace {

// Every expected size below is measured with this font; the checks hold only if the dialog lays
// itself out with the same face, size and weight.
const FontSpec kDialogFont{"MS Sans Serif", 8, false};

// Maps the Qt dialog back to the program's dialog object. Any other type ends the test program,
// since this may run inside the dialog's event loop.
CITAskDlg& askDialog(QDialog& dialog) {
    auto* ask = dynamic_cast<CITAskDlg*>(platform::dialogOf(&dialog));
    if (!ask) std::abort();
    return *ask;
}

// Compared as QImage, so two icons match by their pixels.
QImage iconImage(QLabel& icon) { return icon.pixmap().toImage(); }
// Taken at 32x32 from the label's own style, the size the ICON label is checked to have.
QImage standardIcon(QStyle::StandardPixmap which, QWidget& widget) {
    return widget.style()->standardIcon(which, nullptr, &widget).pixmap(32, 32).toImage();
}

// Buttons are numbered from 1, left to right, with ids 2002 on; the result is the button's number, -1
// for any other way out; Enter presses the default button.
TEST(AskDlg, ResultIsTheNumberOfTheButtonPressed) {
    struct Case {
        const char* what;
        int32_t defaultButton;
        std::function<void(QDialog&)> end;
        int32_t result;
    };
    // Builds an ending that clicks the button with the given object name.
    const auto press = [](const char* name) { return [name](QDialog& d) { child<QPushButton>(d, name).click(); }; };
    // The key goes to the focused widget, which the check in the loop finds to be the default
    // button.
    const auto key = [](Qt::Key k) { return [k](QDialog&) { QTest::keyClick(QApplication::focusWidget(), k); }; };
    // The last case has default 7 with only three buttons, so button 1 takes the default and Enter
    // returns 1.
    const std::vector<Case> cases = {
        {"first button", 1, press("BUTTON1"), 1},
        {"third button", 1, press("BUTTON3"), 3},
        {"close box", 1, [](QDialog& d) { d.close(); }, -1},
        {"Escape", 2, key(Qt::Key_Escape), -1},
        {"Enter on the default button", 2, key(Qt::Key_Return), 2},
        {"a default outside 1 to n is the first", 7, key(Qt::Key_Return), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        whenDialogOpens([&c](QDialog& dialog) {
            CITAskDlg& ask = askDialog(dialog);
            EXPECT_EQ(dialog.objectName(), "CITAskDlg");
            EXPECT_EQ(dialog.windowTitle(), "Выбор");
            // The three fields of "&Да;&Нет;Отмена".
            ASSERT_EQ(ask.ButtonCount(), 3);
            int previousX = -1;
            for (int k = 1; k <= 3; ++k) {
                // Ids start at 2002 for BUTTON1.
                const platform::Control* button = ask.control(2001 + k);
                ASSERT_NE(button, nullptr);
                EXPECT_EQ(button->name(), "BUTTON" + std::to_string(k));
                // Strictly increasing x means left to right; previousX starts at -1 so a first
                // button at x 0 still passes.
                EXPECT_GT(button->geometry().x, previousX);
                previousX = button->geometry().x;
            }
            EXPECT_EQ(child<QPushButton>(dialog, "BUTTON2").text(), "&Нет");
            // A default outside 1 to 3 falls back to button 1.
            const int expectedDefault = c.defaultButton >= 1 && c.defaultButton <= 3 ? c.defaultButton : 1;
            const std::string name = "BUTTON" + std::to_string(expectedDefault);
            EXPECT_EQ(QApplication::focusWidget(), &child<QPushButton>(dialog, name.c_str()));
            EXPECT_EQ(ask.GetItemNo(), 0);
            c.end(dialog);
        });
        // The ending must be queued before AskDlg, because AskDlg blocks in the dialog's modal
        // loop until the ending closes it.
        EXPECT_EQ(AskDlg("Продолжить?", "Выбор", "&Да;&Нет;Отмена", false, nullptr, c.defaultButton), c.result);
    }
}

// ";" breaks the message into lines, "^" disappears; the error flag gives the hand icon; no button
// list gives one "&OK" button, and an absent caption leaves it empty.
TEST(AskDlg, MessageIconAndDefaults) {
    for (const bool error : {false, true}) {
        SCOPED_TRACE(error);
        whenDialogOpens([error](QDialog& dialog) {
            auto& text = child<QLabel>(dialog, "TEXT");
            // From "Первая ^строка;вторая стр^ока": both "^" are gone and ";" became a line break.
            EXPECT_EQ(text.text(), "Первая строка\nвторая строка");
            const TextSize twoLines = GetTextRect(nullptr, "a;b", kDialogFont);
            // The label is exactly two lines high, and GetTextRect measures ";" as a line break in
            // the same way.
            EXPECT_EQ(text.height(), twoLines.height);
            EXPECT_EQ(twoLines.height, 2 * platform::dialogBackend()->textBlockExtent("a", kDialogFont).height);
            auto& icon = child<QLabel>(dialog, "ICON");
            EXPECT_EQ(icon.size(), QSize(32, 32));
            // The error flag picks the critical icon, otherwise the question icon.
            EXPECT_EQ(iconImage(icon),
                      standardIcon(error ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxQuestion, icon));
            EXPECT_EQ(dialog.windowTitle(), "");
            EXPECT_EQ(askDialog(dialog).ButtonCount(), 1);
            child<QPushButton>(dialog, "BUTTON1").click();
        });
        EXPECT_EQ(AskDlg("Первая ^строка;вторая стр^ока", std::nullopt, std::nullopt, error), 1);
    }
    whenDialogOpens([](QDialog& dialog) {
        EXPECT_EQ(child<QPushButton>(dialog, "BUTTON1").text(), "&OK");
        dialog.close();
    });
    // A list of blanks has no fields, so it gives one "&OK". Closing the dialog returns -1.
    EXPECT_EQ(AskDlg("m", "c", "  "), -1); // a list without fields: one "&OK"
}

// The layout from the dialog units of the dialog's font and the measured texts: the width from the
// message or from the row of buttons, whichever is wider; buttons at least BW0 wide plus margins;
// the row centred at the bottom; a message wider than the screen wraps within it.
TEST(AskDlg, SizesItselfToMessageAndButtons) {
    const TextSize base = platform::dialogBackend()->baseUnits(kDialogFont);
    // Dialog units: a horizontal unit is base.width / 4, a vertical one base.height / 8. With
    // base.width 8 this gives G = 4 and MX = 16 pixels.
    const int G = platform::mulDiv(2, base.width, 4), MX = platform::mulDiv(8, base.width, 4),
              MY = platform::mulDiv(8, base.height, 8);
    const int line = platform::dialogBackend()->textExtent("0", kDialogFont).height;
    // The least button width in dialog units follows the font's line height: a line of 16 gives
    // (16 - 3) * 3 = 39 horizontal units.
    const int BW0 = platform::mulDiv((line - 3) * 3, base.width, 4);
    // (line - 3) vertical units plus 10 pixels.
    const int BH = platform::mulDiv(line - 3, base.height, 8) + 10;
    const auto labelWidth = [](const std::string& l) {
        return platform::dialogBackend()->textExtent(l, kDialogFont).width;
    };
    const TextSize screen = platform::dialogBackend()->screenClientSize();
    const platform::Rect frame = platform::dialogBackend()->frameMargins();

    enum class WidthFrom { Text, Buttons, Caption };
    struct Case {
        const char* what;
        std::string message;
        std::string buttons;
        WidthFrom from;
        // Only the caption case sets a caption other than "c".
        std::string caption = "c";
    };
    std::string manyButtons;
    // Eight labels "Кнопка 1" to "Кнопка 8", wide enough together to outgrow the short message.
    for (int k = 1; k <= 8; ++k) {
        if (k > 1) manyButtons += ';';
        manyButtons += "Кнопка " + std::to_string(k);
    }
    const std::vector<Case> cases = {
        {"short labels take the least width", "Сообщение средней длины", "a;b", WidthFrom::Text},
        {"a long message widens the dialog", std::string(60, 'W') + ";short", "a", WidthFrom::Text},
        {"many buttons widen it, and the message with it", "m", manyButtons, WidthFrom::Buttons},
        {"a long caption over a short message is not cut short", "Done.", "OK", WidthFrom::Caption,
         "Information about the conversion"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        whenDialogOpens([&](QDialog& dialog) {
            CITAskDlg& ask = askDialog(dialog);
            const TextSize text = GetTextRect(nullptr, c.message, kDialogFont);
            // The row starts with a margin on each side and one gap G between each pair of
            // buttons; the button widths are added in the loop.
            int S = 2 * MX + (ask.ButtonCount() - 1) * G;
            std::vector<int> widths;
            for (int k = 1; k <= ask.ButtonCount(); ++k) {
                const std::string name = "BUTTON" + std::to_string(k);
                auto& button = child<QPushButton>(dialog, name.c_str());
                // The label's width or BW0, whichever is larger, plus MX on each side.
                widths.push_back(std::max(labelWidth(button.text().toStdString()), BW0) + 2 * MX);
                EXPECT_EQ(button.size(), QSize(widths.back(), BH));
                S += widths.back();
            }
            const int captionWidth = platform::dialogBackend()->captionWidth(c.caption);
            // Text width plus the 32-pixel icon and three margins (left, between icon and text,
            // right), against the button row and the caption's room.
            const int W = std::max({text.width + 32 + 3 * MX, S, captionWidth});
            // The taller of icon and text, plus MY above, between and below, plus the button row.
            const int H = std::max(32, text.height) + 3 * MY + BH;
            EXPECT_EQ(W, c.from == WidthFrom::Text      ? text.width + 32 + 3 * MX
                         : c.from == WidthFrom::Buttons ? S
                                                        : captionWidth);
            EXPECT_EQ(dialog.size(), QSize(W, H));
            EXPECT_EQ(child<QLabel>(dialog, "ICON").geometry(), QRect(MX, MY, 32, 32));
            // The text starts after the icon and two margins and takes the rest of the width.
            EXPECT_EQ(child<QLabel>(dialog, "TEXT").geometry(), QRect(2 * MX + 32, MY, W - 3 * MX - 32, text.height));
            auto& first = child<QPushButton>(dialog, "BUTTON1");
            // The row is centred: half the spare width W - S, plus MX, because S counts the outer
            // margins too.
            EXPECT_EQ(first.pos(), QPoint(platform::mulDiv(W - S, 1, 2) + MX, H - BH - MY));
            const std::string lastName = "BUTTON" + std::to_string(ask.ButtonCount());
            auto& last = child<QPushButton>(dialog, lastName.c_str());
            // S - 2 * MX is the buttons and gaps alone; right() is inclusive, hence the + 1.
            EXPECT_EQ(last.geometry().right() + 1, first.x() + S - 2 * MX);
            EXPECT_EQ(dialog.pos(),
                      QPoint((screen.width - W - frame.x - frame.w) / 2, (screen.height - H - frame.y - frame.h) / 2));
            dialog.close();
        });
        AskDlg(c.message, c.caption, c.buttons);
    }
    // The caption's room holds its text and the title bar's icon and buttons beside it.
    EXPECT_GT(platform::dialogBackend()->captionWidth("Information"),
              platform::dialogBackend()->textExtent("Information", kDialogFont).width + 64);
    // "a" is narrower than BW0, so its button takes BW0.
    EXPECT_EQ(BW0 + 2 * MX, std::max(labelWidth("a"), BW0) + 2 * MX); // "a" is below the least width

    // Wider than the screen: the dialog takes the screen's width and the message wraps in it.
    std::string words;
    // 150 words, far wider than the screen on one line.
    for (int i = 0; i < 150; ++i) words += "слово ";
    whenDialogOpens([&](QDialog& dialog) {
        // The whole screen width less the frame.
        const int W = screen.width - frame.x - frame.w;
        EXPECT_EQ(dialog.width(), W);
        auto& text = child<QLabel>(dialog, "TEXT");
        EXPECT_EQ(text.width(), W - 3 * MX - 32);
        // The height is that of the text wrapped at the label's width.
        EXPECT_EQ(text.height(), platform::dialogBackend()->textBlockExtent(words, kDialogFont, text.width()).height);
        EXPECT_GT(text.height(), 2 * line);
        auto& button = child<QPushButton>(dialog, "BUTTON1");
        // The button row ends MY above the bottom edge.
        EXPECT_EQ(button.geometry().bottom() + 1 + MY, dialog.height());
        EXPECT_GE(dialog.x(), 0);
        dialog.close();
    });
    AskDlg(words, "c", "OK", true);
}

// The constructor turns ";" into line breaks, but SetText keeps the text as given. An icon starts
// as the question icon. Destroy removes a control, so its id no longer finds it.
TEST(AskDlg, StaticTextSetTextKeepsSemicolons) {
    CITAskDlg dialog;
    StaticText text(dialog, 7, "a;b");
    EXPECT_EQ(text.Text(), "a\nb");
    EXPECT_EQ(text.control()->text(), "a\nb");
    text.SetText("c;d");
    EXPECT_EQ(text.control()->text(), "c;d");
    KMIcon icon(dialog, 8);
    EXPECT_EQ(icon.Icon(), platform::IDI_QUESTION);
    icon.SetIcon(platform::IDI_HAND);
    EXPECT_EQ(icon.Icon(), platform::IDI_HAND);
    text.Destroy();
    icon.Destroy();
    EXPECT_EQ(dialog.control(7), nullptr);
    EXPECT_EQ(dialog.control(8), nullptr);
    dialog.Destroy();
}

// Without the Qt dialogs nothing opens: AskDlg returns -1 and measuring gives width 0. The dialogs
// are put back afterwards for the tests that follow.
TEST(AskDlg, WithoutWindowsNobodyChooses) {
    platform::installQtDialogs(false);
    EXPECT_EQ(AskDlg("m", "c", "a;b"), -1);
    EXPECT_EQ(GetTextRect(nullptr, "a;b", kDialogFont).width, 0);
    platform::installQtDialogs(true);
}

} // namespace

// Buttons that do not fit in one row across the screen go on in further rows, each centred: all of
// them on the screen, numbered left to right and row by row, the default one with the focus.
TEST(AskDlg, ManyButtonsGoOnInRowsWithinTheScreen) {
    std::string twenty;
    // Twenty labels "Кнопка 1" to "Кнопка 20", more than one row across the screen can hold.
    for (int k = 1; k <= 20; ++k) twenty += (k > 1 ? ";" : "") + std::string("Кнопка ") + std::to_string(k);
    const TextSize screen = platform::dialogBackend()->screenClientSize();
    const platform::Rect frame = platform::dialogBackend()->frameMargins();
    whenDialogOpens([&](QDialog& dialog) {
        EXPECT_LE(dialog.width(), screen.width - frame.x - frame.w);
        EXPECT_GE(dialog.x(), 0);
        std::vector<int> rowsAt;
        QRect previous;
        for (int k = 1; k <= 20; ++k) {
            const std::string name = "BUTTON" + std::to_string(k);
            const QRect button = child<QPushButton>(dialog, name.c_str()).geometry();
            EXPECT_TRUE(dialog.rect().contains(button)) << name;
            // A change of y starts a new row. For button 1, previous is an empty QRect whose
            // bottom() is -1, so any y of 0 or more passes.
            if (k == 1 || button.y() != previous.y()) {
                EXPECT_GT(button.y(), previous.bottom()) << name; // a new row below the last
                rowsAt.push_back(button.y());
            } else {
                EXPECT_GT(button.x(), previous.right()) << name;
            }
            previous = button;
        }
        EXPECT_GT(rowsAt.size(), 1u);
        // The default, button 20, has the focus even in a later row.
        EXPECT_EQ(QApplication::focusWidget(), &child<QPushButton>(dialog, "BUTTON20"));
        child<QPushButton>(dialog, "BUTTON20").click();
    });
    EXPECT_EQ(AskDlg("Выберите одну из двадцати кнопок", "Выбор", twenty, false, nullptr, 20), 20);
}
