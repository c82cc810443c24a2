#include "app/SplashScreen.h"

#include "platform/qt/Application.h"

#include <thread>

using namespace platform;

namespace {

const DialogTemplate& splashTemplate() {
    static const DialogTemplate dialog{
        "SplashScreen",
        {18, 19, 329, 122},
        "",
        {"MS Shell Dlg", 8, false},
        DS_NO_FRAME | DS_CENTER,
        // One control per line, as its row of the table.
        // clang-format off
        {
            {SplashScreen::ID_PICTURE, ControlKind::Picture, "PICTURE", "SPLASH_BMP", {-1, -1, 329, 122}, CS_NO_TABSTOP},
        },
        // clang-format on
    };
    return dialog;
}

} // namespace

SplashScreen::SplashScreen(const Window* owner, std::chrono::milliseconds life, std::chrono::milliseconds pause)
    : DialogWindow(splashTemplate(), owner, DialogMode::Modeless), m_life(life), m_pause(pause) {}

void SplashScreen::SHOW() {
    Show();
    setTopmost();
    startTimer(int(m_life.count()));
    // The picture is painted during the pause, so the window is never an empty frame.
    const auto end = std::chrono::steady_clock::now() + m_pause;
    while (std::chrono::steady_clock::now() < end) {
        Application::processPendingEventsNow();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
