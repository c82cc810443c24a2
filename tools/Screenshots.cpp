// Takes the README's pictures of the program's windows: run under an X server with a window manager
// (scripts/screenshots.sh does that). For each language it shows the main dialog with each page, the
// about dialog and the splash screen, and saves each window with its frame as a PNG.
//
//   papyrant_screenshots OUTPUT_FOLDER PROGRAM_FOLDER

#include "app/HelpAbout.h"
#include "app/MainDialog.h"
#include "app/SplashScreen.h"
#include "lang/Lang.h"
#include "lang/LangFiles.h"
#include "platform/qt/Application.h"
#include "platform/qt/NativeWidget.h"
#include "platform/testing/ProgramFolderOverride.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QWidget>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

void settle(int milliseconds = 400) {
    for (int i = 0; i < milliseconds / 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
}

void save(QWidget* window, const std::string& path) {
    settle();
    const QRect frame = window->frameGeometry();
    const QPixmap shot =
        QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    shot.save(QString::fromStdString(path));
    std::printf("%s\n", path.c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: papyrant_screenshots OUTPUT_FOLDER PROGRAM_FOLDER\n");
        return 2;
    }
    const std::string out = std::string(argv[1]) + "/";
    const std::string programFolder = std::string(argv[2]) + "/";
    platform::Application application(argc, argv);
    platform::testing::setProgramFolder(programFolder);
    Orvane();
    for (const std::string code : {"***", "ENG"}) {
        const std::string suffix = code == "ENG" ? "-en" : "-ru";
        std::ofstream(programFolder + "PAPYRANT.INI", std::ios::binary) << "TTFTFTTTFF" << code << " 10F";
        aLang.clear();
        aLangSet.clear();
        MainDialog dialog(nullptr);
        dialog.Show();
        dialog.OTPTABCONTROL1_PAGE1().chooseSource("/home/reader/Books/War.and.Peace.fb2");
        save(dialog.widget(), out + "main-conversion" + suffix + ".png");
        dialog.widget()->findChild<QTabWidget*>("TABCONTROL1")->setCurrentIndex(1);
        save(dialog.widget(), out + "main-settings" + suffix + ".png");
        HelpAbout about(&dialog, "");
        about.Show();
        save(about.widget(), out + "about" + suffix + ".png");
        about.EndDialog(0);
        dialog.EndDialog(0);
    }
    SplashScreen splash(nullptr, std::chrono::seconds(10), std::chrono::milliseconds(0));
    splash.SHOW();
    save(splash.widget(), out + "splash.png");
    QFile::remove(QString::fromStdString(programFolder + "PAPYRANT.INI"));
    return 0;
}
