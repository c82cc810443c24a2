#pragma once
// The about dialog: the program's picture, a line with a link to the project's site, and OK.

#include "platform/Dialog.h"

// The project's address, the target of the link.
extern const char* const kProjectAddress;

class HelpAbout final : public platform::DialogWindow {
public:
    enum : int { ID_PUSHBUTTON1 = 100, ID_PICTURE = 101, ID_LINK = 201 };

    // extra is ignored (the main dialog passes an empty text).
    HelpAbout(const platform::Window* owner, const std::string& extra);

    void POSTINIT();
    void PUSHBUTTON1() { EndDialog(1); }
    // The text of the link line in the current language.
    static std::string linkText();
};
