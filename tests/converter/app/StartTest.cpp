// The program's start sequence, in a process of its own (the program makes its own QApplication):
// splash screen first and on top, the library initialised, the main dialog made, registered and shown
// modally; the command line changes nothing; closing writes the settings and ends the program.

#include "app/MainDialog.h"
#include "app/PapyrantApp.h"
#include "platform/qt/NativeWidget.h"
#include "platform/testing/ProgramFolderOverride.h"
#include "ui/Messages.h"

#include "support/TempDir.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(StartSequence, SplashThenMainDialogThenSettingsOnClose) {
    testsupport::TempDir dir;
    platform::testing::setProgramFolder(dir.folder());
    dir.write("ENG.lng", "LANGUAGE = ENG, English\n100001 = FB2 to HTM converter\n");
    dir.write("PAPYRANT.INI", "FFFFFFFFFFENG  7F");

    // Arguments that a program might take mean nothing to this one.
    const char* arguments[] = {"papyrant", "--help", "/tmp/book.fb2", nullptr};
    int argc = 3;
    PapyrantApp app(argc, const_cast<char**>(arguments));
    app.splashLife = std::chrono::milliseconds(500);
    app.splashPause = std::chrono::milliseconds(50);

    bool splashOnTopWhenShown = false, registered = false, splashGone = false;
    QString caption;
    // Once the main dialog is up (however slow the build): look at the windows, wait for the splash to
    // go, then close.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        MainDialog* dialog = mainDialogReference();
        if (!dialog || !dialog->isVisible()) return;
        poll.stop();
        caption = dialog->widget()->windowTitle();
        registered = GetMainWindow() == dialog;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == "SplashScreen" && window->isVisible())
                splashOnTopWhenShown = window->windowFlags() & Qt::WindowStaysOnTopHint;
        QTimer::singleShot(600, [&, dialog] {
            splashGone = true;
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->objectName() == "SplashScreen" && window->isVisible()) splashGone = false;
            dialog->widget()->close();
        });
    });
    poll.start(10);
    EXPECT_EQ(app.START(), 0);
    EXPECT_TRUE(splashOnTopWhenShown);
    EXPECT_TRUE(registered);
    EXPECT_TRUE(splashGone);
    EXPECT_EQ(caption, "FB2 to HTM converter");
    EXPECT_EQ(testsupport::readFile(dir.path("PAPYRANT.INI")), "FFFFFFFFFFENG  7F");
    platform::testing::setProgramFolder("");
}

} // namespace
