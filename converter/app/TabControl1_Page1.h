#pragma once
// The conversion page, the first tab of the main dialog: the book, the output folder and name, the
// start/stop button and the two progress bars. Its state lives in the main dialog (COUTDIR,
// CNAMEFILE, LGO, LSTOP); the page keeps only its controls.

#include "platform/Dialog.h"

class MainDialog;

class TabControl1_Page1 final : public platform::DialogWindow {
public:
    enum : int {
        ID_SLEIN = 100,
        ID_PBIN,
        ID_PBIND,
        ID_SLEOUT,
        ID_PBOUT,
        ID_PBOUTN,
        ID_OKBUTTON,
        ID_PBALL,
        ID_GROUPBOX1,
        ID_GROUPBOX2,
        ID_PBTOC,
        ID_GBALL,
        ID_GBTOC
    };

    explicit TabControl1_Page1(MainDialog& owner);

    // Event methods of the buttons.
    void PBIN();
    void PBIND();
    void PBOUT();
    void PBOUTN();
    void OKBUTTON();
    // Takes path as the book, as PBIN does with the file chosen (also for a file dropped on the window).
    void chooseSource(const std::string& path);
    // Derives the output folder and name from the source field where they are not set yet.
    void INSTRTODIRNAME();
    void SETLANGUAGE();
    void POSTINIT() {}

    platform::Control& OCCOKBUTTON() const { return *control(ID_OKBUTTON); }
    platform::Control& ODCPBTOC() const { return *control(ID_PBTOC); }
    platform::Control& ODCPBALL() const { return *control(ID_PBALL); }
    platform::Control& ODCGBTOC() const { return *control(ID_GBTOC); }

private:
    // The output field: COUTDIR, then CNAMEFILE and ".htm" when there is a name.
    void showOutput();

    MainDialog& m_main;
};
