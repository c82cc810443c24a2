#include "app/HelpAbout.h"

#include "lang/Lang.h"
#include "ui/Messages.h"

using namespace platform;

const char* const kProjectAddress = "https://papyrant.org/";

namespace {

const DialogTemplate& aboutTemplate() {
    static const DialogTemplate dialog{
        "HelpAbout",
        {67, 36, 329, 140},
        "About Papyrant",
        {"MS Shell Dlg", 8, false},
        DS_NO_FRAME | DS_MODAL_FRAME,
        // One control per line, as its row of the table.
        // clang-format off
        {
            {HelpAbout::ID_PUSHBUTTON1, ControlKind::PushButton, "PUSHBUTTON1", "OK", {256, 124, 72, 15}, CS_DEFAULT_BUTTON},
            {HelpAbout::ID_PICTURE, ControlKind::Picture, "PICTURE", "SPLASH_BMP", {-1, -1, 329, 122}, CS_NO_TABSTOP},
        },
        // clang-format on
    };
    return dialog;
}

} // namespace

HelpAbout::HelpAbout(const Window* owner, const std::string&)
    : DialogWindow(aboutTemplate(), owner, DialogMode::Modal) {
    control(ID_PUSHBUTTON1)->setText("OK");
    control(ID_PICTURE)->setAccessibleName(GetLangToken("400041"));
    setCaption("About Papyrant");
    onEvent(ID_PUSHBUTTON1, [this] { PUSHBUTTON1(); });
    // The link reports only a failure: no browser could be started, so the user gets the address.
    onEvent(ID_LINK, [] { ErrMsg(GetLangToken("400040", kProjectAddress)); });
    POSTINIT();
}

std::string HelpAbout::linkText() {
    return GetLangToken("400027") + " <A HREF=\"" + kProjectAddress + "\">=Orvane=</A>  " + GetLangToken("400028");
}

void HelpAbout::POSTINIT() {
    // 350 x 25 pixels, 10 pixels from the left edge and 5 above the bottom edge.
    const TextSize client = clientSize();
    addControl({ID_LINK, ControlKind::HyperLink, "LINK", linkText(), {10, client.height - 5 - 25, 350, 25}});
}
