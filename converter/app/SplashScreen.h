#pragma once
// The splash screen: the program's picture on top of everything for three seconds at start-up. It
// closes itself by a one-shot timer.

#include "platform/Dialog.h"

#include <chrono>

class SplashScreen final : public platform::DialogWindow {
public:
    enum : int { ID_PICTURE = 100 };

    // life: from showing to closing; pause: how long SHOW waits before it returns.
    explicit SplashScreen(const platform::Window* owner, std::chrono::milliseconds life = std::chrono::seconds(3),
                          std::chrono::milliseconds pause = std::chrono::seconds(1));

    // Shows the window on top, starts its timer, lets pending events run and returns after the pause.
    void SHOW();

protected:
    void TIMER() override { Destroy(); }

private:
    std::chrono::milliseconds m_life;
    std::chrono::milliseconds m_pause;
};
