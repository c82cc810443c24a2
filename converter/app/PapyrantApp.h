#pragma once
// The desktop program's application object: the start sequence (splash screen, the library's
// initialisation, the main dialog shown modally) and nothing else. The command line changes nothing.

#include "platform/Window.h"
#include "platform/qt/Application.h"

#include <chrono>
#include <memory>

class SplashScreen;

class PapyrantApp final : public platform::Window {
public:
    PapyrantApp(int& argc, char** argv);
    ~PapyrantApp() override;

    // Runs the start sequence; returns when the main dialog has ended.
    int START();
    void INITIALIZE();

    // Tests shorten the splash screen's life and pause.
    std::chrono::milliseconds splashLife = std::chrono::seconds(3);
    std::chrono::milliseconds splashPause = std::chrono::seconds(1);

private:
    platform::Application m_application;
    std::unique_ptr<SplashScreen> m_splash;
};
