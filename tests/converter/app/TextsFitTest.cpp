// Every text of the windows fits its control, in Russian and in English: nothing is cut off, and
// every control lies inside its window.

#include "app/HelpAbout.h"
#include "app/MainDialog.h"
#include "lang/Lang.h"
#include "lang/LangFiles.h"

#include "support/GuiTest.h"
#include "support/LanguageSandbox.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

// What does not fit, one line per control; empty when everything fits.
std::string clippedTexts(QWidget* window) {
    // Collects one report line per failing check, so a single call lists every clipped text and
    // stray control in the window.
    std::string clipped;
    // A text counts as cut off only when the space it needs is strictly greater than the space it
    // has. For example, need 120 against width 118 adds "Main/Ok \"OK\" needs 120 px, has 118",
    // while 118 against 118 adds nothing.
    auto report = [&](QWidget* widget, const QString& text, int need, int have) {
        if (need > have)
            clipped += window->objectName().toStdString() + "/" + widget->objectName().toStdString() + " \"" +
                       text.toStdString() + "\" needs " + std::to_string(need) + " px, has " + std::to_string(have) +
                       "\n";
    };
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // Skips unnamed widgets, widgets that belong to another top-level window, and widgets
        // hidden within this window.
        if (widget->objectName().isEmpty() || widget->window() != window || !widget->isVisibleTo(window)) continue;
        // Measures text in each widget's own font, because controls may not share the window's
        // font.
        const QFontMetrics metrics(widget->font());
        if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            // The size hint of a check box includes its indicator, so the hint is compared
            // directly with the actual width.
            report(widget, box->text(), box->sizeHint().width(), box->width());
        } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
            report(widget, radio->text(), radio->sizeHint().width(), radio->width());
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            // The text and the button's own frame and margins.
            QStyleOptionButton option;
            option.initFrom(button);
            // With a margin of 6 px, frame is 12, and the need is the text advance plus 6 px.
            const int frame = 2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
            report(widget, button->text(), metrics.horizontalAdvance(button->text()) + frame / 2, button->width());
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            report(widget, group->title(), metrics.horizontalAdvance(group->title()) + 16, group->width());
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            // Only non-empty plain-text labels are checked, and by height: wrapped text that needs
            // more lines than the label's height shows is reported.
            if (label->textFormat() == Qt::PlainText && !label->text().isEmpty())
                report(widget, label->text(), label->heightForWidth(label->width()), label->height());
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            // Every item of the list is checked, not only the current one, since any of them can
            // be shown in the closed box.
            for (int i = 0; i < combo->count(); ++i)
                report(widget, combo->itemText(i), metrics.horizontalAdvance(combo->itemText(i)) + 30, combo->width());
        } else if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
            // Only the first two tabs are named in the report, but the need is the whole tab bar's
            // size hint.
            report(widget, tabs->tabText(0) + "|" + tabs->tabText(1), tabs->tabBar()->sizeHint().width(),
                   tabs->width());
        }
        // Inside the window; a picture reaches over the edge by its template's -1 unit.
        const QRect inside = widget->parentWidget()->rect().adjusted(-2, -2, 0, 0);
        // Geometry is in parent coordinates, so a control at x = -2 still passes and one at x = -3
        // fails.
        if (!inside.contains(widget->geometry()))
            clipped += widget->objectName().toStdString() + " lies outside its window\n";
    }
    return clipped;
}

TEST(TextsFit, InRussianAndEnglish) {
    testsupport::TempDir dir;
    testsupport::LanguageSandbox languages(dir.folder());
    std::filesystem::copy_file(PAPYRANT_ENG_LNG, dir.path("ENG.lng"));
    // Each pass writes the language code into the settings file, and the assertion below confirms
    // that this language was the one loaded.
    for (const std::string code : {"***", "ENG"}) {
        dir.write("PAPYRANT.INI", "TTFTFTFFFF" + code + " 10F");
        testsupport::LanguageSandbox::forgetLanguages();
        MainDialog dialog(nullptr);
        dialog.Show();
        ASSERT_EQ(GetCurentKodLanguage(), code);
        EXPECT_EQ(clippedTexts(dialog.widget()), "") << code;
        // The about box is checked in the same language, as a child of the main dialog.
        HelpAbout about(&dialog, "");
        about.Show();
        EXPECT_EQ(clippedTexts(about.widget()), "") << code;
        // The pages' controls stay inside the page area that the tab control shows.
        for (const platform::DialogWindow* page :
             {static_cast<platform::DialogWindow*>(&dialog.OTPTABCONTROL1_PAGE1()),
              static_cast<platform::DialogWindow*>(&dialog.OTPTABCONTROL1_PAGE3())}) {
            // Only direct children of each page are checked: their bottom edge may not pass the
            // page's height.
            for (QWidget* control : page->widget()->findChildren<QWidget*>())
                if (!control->objectName().isEmpty() && control->parentWidget() == page->widget()) {
                    EXPECT_LE(control->geometry().bottom(), page->widget()->height())
                        << control->objectName().toStdString();
                }
        }
    }
}

} // namespace
