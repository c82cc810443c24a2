#pragma once
// Dialog windows built from templates, and their controls.
//
// A template gives the dialog's and every control's place and size in dialog units of the dialog's
// font (4 horizontal units are one average character width, 8 vertical units one character height),
// so a dialog keeps its proportions in any font size. Controls are reached by id or by name; their
// texts are 8-bit texts of this port, shown through the display rule (UTF-8, else Windows-1251).
//
// This header knows no toolkit: the windows are made by a backend that the GUI part of the platform
// installs (platform/qt). Kelmora's dialogs are written against this header, so the library itself
// needs no GUI toolkit and the command-line program loads none.
//
// Events reach a dialog as Win32-style messages through Dispatch(): WM_CLOSE for the close command,
// WM_COMMAND for a button click, a combo box selection, a caret move in a text view (EN_SELCHANGE) or
// Escape (IDCANCEL), a link that no browser could open (LN_NOBROWSER), WM_HSCROLL when a slider moves (lParam: the
// slider's id), WM_SIZING while the user resizes a resizable dialog (lParam: a Rect* of the client area being sized to,
// in screen pixels; the dialog may change it) and WM_SIZE after it (lParam: width | height << 16 of the client area). A
// subclass sees each message first and passes it on to the standard handling.

#include "platform/Control.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum : uint32_t { WM_SIZE = 5, WM_CLOSE = 16, WM_COMMAND = 273, WM_TIMER = 275, WM_HSCROLL = 276, WM_SIZING = 532 };
enum : int { IDCANCEL = 2 }; // IDOK is in MessageBox.h
// Notification codes in the high word of WM_COMMAND's first parameter.
enum : uint32_t { BN_CLICKED = 0, CBN_SELCHANGE = 1, EN_CHANGE = 0x300, EN_SELCHANGE = 0x702, LN_NOBROWSER = 0x801 };

struct WindowEvent {
    uint32_t message = 0;
    uint32_t wParam = 0;
    intptr_t lParam = 0;

    uint32_t id() const { return wParam & 0xFFFF; }
    uint32_t code() const { return wParam >> 16; }
    static WindowEvent command(uint32_t id, uint32_t code = BN_CLICKED) { return {WM_COMMAND, (code << 16) | id, 0}; }
};

enum DialogStyle : unsigned {
    DS_CAPTION = 1u << 0, // title bar with the close command
    DS_MINIMIZE_BOX = 1u << 1,
    DS_CENTER = 1u << 2,   // centred on the screen, else on the owner
    DS_NO_FRAME = 1u << 3, // popup without title bar or border
    DS_CHILD = 1u << 4,    // a page inside a tab control
    DS_RESIZABLE = 1u << 5,
    DS_MODAL_FRAME = 1u << 6, // with DS_NO_FRAME: a thin border and no title bar
    DS_APPWINDOW = 1u << 7,   // the program's main window: its own task bar entry, owned by no window
};

struct DialogTemplate {
    std::string name; // the resource name ("MainDialog")
    Rect rect;        // dialog units; the size is the client area
    std::string caption;
    FontSpec font;
    unsigned style = DS_CAPTION;
    std::vector<ControlTemplate> controls;
};

class DialogImpl;

// MulDiv of Win32: a * b / c in 64 bits, rounded to the nearest integer, halves away from zero.
int mulDiv(int a, int b, int c);
// A rectangle in dialog units to pixels by the font's base units; corners are converted, not sizes.
Rect dialogUnitsToPixels(const Rect& units, TextSize baseUnits);

enum class DialogMode { Modal, Modeless, Child };

class DialogWindow : public Window {
public:
    // Builds the window and the template's controls. owner may be null (the program itself).
    DialogWindow(const DialogTemplate& dialogTemplate, const Window* owner, DialogMode mode);
    ~DialogWindow() override;
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    DialogMode mode() const { return m_mode; }
    const FontSpec& font() const { return m_font; }
    TextSize baseUnits() const { return m_baseUnits; }

    Control* control(int id) const;
    Control* control(const std::string& name) const;
    // A control made in code; rect in pixels. The dialog owns it.
    Control& addControl(const ControlTemplate& pixels, const FontSpec* font = nullptr);
    // Destroys one control of the dialog; references to it become invalid.
    void removeControl(Control& control);

    // Shows the dialog modally (centred as its template says) and returns its result.
    int ShowModal();
    void Show();
    void EndDialog(int result);
    // Destroys the window; the object stays and may be destroyed later.
    void Destroy();
    bool isVisible() const;
    bool isDestroyed() const { return !m_impl; }

    void setCaption(const std::string& caption);
    std::string caption() const;
    void setIcons(const std::string& large, const std::string& small);
    void setClientSize(int width, int height);
    TextSize clientSize() const;
    void setMinimumClientSize(int width, int height);
    Rect frameGeometry() const;
    void move(int x, int y);
    void centerOnScreen();
    void centerOnOwner();
    void setTopmost();
    void startTimer(int milliseconds);
    void acceptDroppedFiles();

    // Keeps control at its distances to the given edges (Anchor bits) when the dialog is resized, from
    // its place and the dialog's client size now.
    void anchor(Control& control, unsigned edges);

    // Tab controls: pages are child dialogs.
    void appendPage(Control& tabControl, DialogWindow& page, const std::string& caption);
    void setPageCaption(Control& tabControl, int index, const std::string& caption);
    void selectPage(Control& tabControl, int index);

    // Every window event comes here first. The default is the standard handling.
    virtual int Dispatch(const WindowEvent& event);
    // The standard handling: WM_CLOSE sends IDCANCEL when the dialog has such a control, else ends the
    // dialog with 0; WM_COMMAND calls the control's event method and BUTTONCLICK / LISTBOXSELECT, and
    // IDCANCEL without a control of that id is the close command; WM_TIMER calls TIMER; WM_HSCROLL
    // calls HorizontalSlide; WM_SIZE moves the anchored controls.
    int StandardHandling(const WindowEvent& event);

    // Entry points for the backend.
    void filesDropped(const std::vector<std::string>& paths) { FilesDropped(paths); }

protected:
    // The event method of a control, run when it is clicked (or its selection changes).
    void onEvent(int id, std::function<void()> method) { m_eventMethods[id] = std::move(method); }
    // After the standard handling of a click on any button, check box or radio button of the dialog.
    virtual void BUTTONCLICK(Control&) {}
    // After the standard handling of a changed combo box selection.
    virtual void LISTBOXSELECT(Control&) {}
    // After the standard handling of a caret move in a text view.
    virtual void SelectionChange(Control&) {}
    // After the standard handling of a slider move.
    virtual void HorizontalSlide(Control&) {}
    virtual void TIMER() {}
    virtual void FilesDropped(const std::vector<std::string>&) {}

private:
    void placeForShowing();
    void runEventMethod(int id);

    std::unique_ptr<DialogImpl> m_impl;
    DialogMode m_mode;
    const Window* m_owner;
    unsigned m_style;
    FontSpec m_font;
    TextSize m_baseUnits;
    std::vector<std::unique_ptr<Control>> m_controls;
    std::map<int, std::function<void()>> m_eventMethods;
    struct Anchoring {
        Control* control;
        unsigned edges;
        Rect place;      // the control's place when it was anchored
        TextSize client; // the client size then
    };
    std::vector<Anchoring> m_anchored;
    // False once the object is destroyed: an event method may destroy the dialog object itself.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace platform
