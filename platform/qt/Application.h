#pragma once
// The application object: owns the one QApplication of a GUI program and lets pending window events
// run in the middle of long work (a conversion runs on the GUI thread and calls this after every tag).

#include <string>

namespace platform {

class Application {
public:
    // Creates the QApplication with a fixed font, so sizes in dialog units do not depend on the desktop.
    Application(int& argc, char** argv);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    int exec();

    // Processes all pending window events and returns. Cheap when called very often: the real work
    // runs at most once every few milliseconds; events are never dropped, only left queued until then.
    // Does nothing when no QApplication exists (command-line use).
    static void processPendingEvents();
    // The same without the throttle (tests, and before a modal wait).
    static void processPendingEventsNow();
    // The next pass of processPendingEvents comes one interval from now, not at once: for a run that
    // starts right after the events of its click have run.
    static void deferPendingEvents();
    // Tests: the least time between two real passes of processPendingEvents (16 ms by default).
    static void setEventInterval(int milliseconds);
};

// Sets the fixed application font; called by Application, and by tests that make their own QApplication.
void applyFixedFont();

// The language of Qt's own texts (message box buttons, file and folder dialogs): a locale name ("ru",
// "en"), or empty for the system's locale, which is also the choice until this is called. The program
// calls it whenever its interface language changes.
void useToolkitLanguage(const std::string& localeName);

} // namespace platform
