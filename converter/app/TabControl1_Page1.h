#pragma once
// The conversion page, the first tab of the main dialog: the book, the output folder and name, the
// start/stop button and the two progress bars. Its state lives in the window that holds it (COUTDIR,
// CNAMEFILE, LGO, LSTOP), which it reaches only through ConversionPageHost; the page keeps only its
// controls.

#include "engine/RunHost.h"
#include "platform/Dialog.h"

#include <string>

// What the conversion page needs of the window that holds it (the main dialog): the run's host, which
// also keeps the output folder and name the page sets, and greys out the settings during a run.
class ConversionPageHost : public RunHost {
public:
    // A run is in progress: the page's start button stops it then. The run never reads it.
    virtual bool LGO() = 0;
    virtual void setCOUTDIR(const std::string& folder) = 0;
    virtual void setCNAMEFILE(const std::string& name) = 0;
    // Disables the controls a run must not change; RunHost::ENABLECONTROL enables them again.
    virtual void DISABLECONTROL() = 0;
};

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

    // The page's window lives inside owner; host keeps its state.
    TabControl1_Page1(const platform::Window& owner, ConversionPageHost& host);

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

    platform::Control& OCCOKBUTTON() const { return *control(ID_OKBUTTON); }
    platform::Control& ODCPBTOC() const { return *control(ID_PBTOC); }
    platform::Control& ODCPBALL() const { return *control(ID_PBALL); }
    platform::Control& ODCGBTOC() const { return *control(ID_GBTOC); }

private:
    // The output field: COUTDIR, then CNAMEFILE and ".htm" (".epub" once chosen) when there is a name.
    void showOutput();

    ConversionPageHost& m_host;
    std::string m_extension = ".htm"; // the output's kind: "N" with a name ending in ".epub" chooses EPUB
};
