#include "app/PapyrantApp.h"

#include "app/MainDialog.h"
#include "app/SplashScreen.h"
#include "lang/Lang.h"

PapyrantApp::PapyrantApp(int& argc, char** argv) : m_application(argc, argv) {}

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
