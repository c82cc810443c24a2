// The language of Qt's own dialogs: Russian, English, or the system's (German here: ctest starts this
// test with a German locale, so each of the three choices shows different words).

#include "platform/qt/Application.h"
#include "support/SkipStatus.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

struct Words {
    QString yes;    // a message box's Yes button
    QString lookIn; // the file dialog's folder label
};

Words shownWords() {
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    return {box.button(QMessageBox::Yes)->text(), lookIn ? lookIn->text() : QString()};
}

TEST(ToolkitLanguage, FollowsTheChosenLocaleElseTheSystems) {
    struct Case {
        const char* locale;
        const char* yes;
        const char* lookIn;
    };
    const Case cases[] = {
        {"ru", "&Да", "Перейти к:"},
        {"en", "&Yes", "Look in:"},
        {"", "&Ja", "Suchen in:"}, // the system's locale
        {"ru", "&Да", "Перейти к:"},
    };
    for (const Case& c : cases) {
        platform::useToolkitLanguage(c.locale);
        const Words words = shownWords();
        EXPECT_EQ(words.yes, QString::fromUtf8(c.yes)) << c.locale;
        EXPECT_EQ(words.lookIn, QString::fromUtf8(c.lookIn)) << c.locale;
    }
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    const int result = testsupport::withSkips(RUN_ALL_TESTS());
    platform::useToolkitLanguage("en");
    return result;
}
