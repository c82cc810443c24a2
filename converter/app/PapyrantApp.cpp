#include "app/PapyrantApp.h"

#include "app/MainDialog.h"
#include "app/SplashScreen.h"
#include "lang/Lang.h"

#include <QGuiApplication>

PapyrantApp::PapyrantApp(int& argc, char** argv) : m_application(argc, argv) {
    // The desktop entry the windows belong to (Wayland's application id; X11 gets the window class
    // "papyrant" from the program's name, as the entry's StartupWMClass says).
    QGuiApplication::setDesktopFileName(QStringLiteral("papyrant"));
}

PapyrantApp::~PapyrantApp() = default;

void PapyrantApp::INITIALIZE() {
    m_splash = std::make_unique<SplashScreen>(this, splashLife, splashPause);
    m_splash->SHOW();
    Orvane();
}

int PapyrantApp::START() {
    INITIALIZE();
    MainDialog dialog(this);
    setMainDialogReference(&dialog);
    dialog.ShowModal();
    return 0;
}
