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

struct FontSpec {
    std::string face = "MS Shell Dlg"; // Windows face names are mapped to installed fonts
    double points = 8;
    bool bold = false;
};

enum class ControlKind {
    PushButton,
    CheckBox,
    RadioButton,
    RadioGroup, // the frame that holds a group of radio buttons
    Edit,
    FixedText,
    FixedIcon,
    GroupBox,
    TabControl,
    ComboBox,
    ProgressBar,
    HyperLink, // text with <A HREF="...">word</A> links that open in the browser (else LN_NOBROWSER)
    Picture,
    // A read-only multi-line text with both scroll bars and no wrapping, for large texts (tens of MB).
    // Reports caret moves as WM_COMMAND EN_SELCHANGE. Lines end at LF, CR LF or CR.
    TextView,
    Slider, // a horizontal slider with ticks; reports moves as WM_HSCROLL
    // Text painted by the control itself, with no margins: line breaks kept, words wrapped at the
    // control's width; DialogBackend::textBlockExtent() measures it the same way.
    DrawnText,
};

// Standard icons of the system for FixedIcon controls (Win32 IDI_ values).
enum : int { IDI_HAND = 32513, IDI_QUESTION = 32514, IDI_EXCLAMATION = 32515, IDI_ASTERISK = 32516 };

// Edges of the dialog a control keeps its distance to when the dialog is resized. Left and right
// together stretch it in width, top and bottom in height; only right (bottom) moves it along.
enum Anchor : unsigned { AN_LEFT = 1u << 0, AN_TOP = 1u << 1, AN_RIGHT = 1u << 2, AN_BOTTOM = 1u << 3 };

enum ControlStyle : unsigned {
    CS_DEFAULT_BUTTON = 1u << 0,
    CS_READONLY = 1u << 1, // an edit that cannot be typed into
    CS_WHITE_BACKGROUND = 1u << 2,
    CS_CENTER = 1u << 3, // centred text
    CS_NO_TABSTOP = 1u << 4,
    CS_SINGLE_LINE = 1u << 5, // fixed text on one line, cut off at the control's edge (no word wrap)
    CS_RIGHT = 1u << 6,       // right-aligned text
};

struct TextSize {
    int width = 0;
    int height = 0;
};

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

struct ControlTemplate {
    ControlTemplate() = default;
    ControlTemplate(int id, ControlKind kind, std::string name, std::string text, Rect rect, unsigned style = 0,
                    std::string toolTip = {})
        : id(id), kind(kind), name(std::move(name)), text(std::move(text)), rect(rect), style(style),
          toolTip(std::move(toolTip)) {}

    int id = 0;
    ControlKind kind = ControlKind::FixedText;
    std::string name; // also the control's object name, so tests find it
    std::string text; // at creation; for FixedIcon and Picture the image resource's name
    Rect rect;        // dialog units (template) or pixels (DialogWindow::addControl)
    unsigned style = 0;
    std::string toolTip;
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

// A control of a dialog. Operations that do not apply to a control's kind do nothing.
class Control {
public:
    virtual ~Control() = default;

    virtual int id() const = 0;
    virtual const std::string& name() const = 0;
    virtual ControlKind kind() const = 0;

    virtual std::string text() const = 0;
    virtual void setText(const std::string& text) = 0;
    virtual void setToolTip(const std::string& text) = 0;
    virtual std::string toolTip() const = 0;
    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    void enable() { setEnabled(true); }
    void disable() { setEnabled(false); }
    virtual void setFocus() = 0;
    virtual void setFont(const FontSpec& font) = 0;
    virtual void setTextColor(int red, int green, int blue) = 0;
    // Pixels, in the dialog's client coordinates.
    virtual void setGeometry(const Rect& rect) = 0;
    virtual Rect geometry() const = 0;

    // Check boxes and radio buttons. Checking a radio button unchecks the others of its dialog.
    virtual bool isChecked() const = 0;
    virtual void setChecked(bool checked) = 0;

    // Edits: select the whole text; an input rule (a regular expression the text must match while it
    // is typed); an input mask.
    virtual void selectAll() = 0;
    virtual void setInputRule(const std::string& regex) = 0;
    virtual void setInputMask(const std::string& mask) = 0;

    // Progress bars.
    virtual void setRange(uint32_t maximum) = 0;
    virtual void setPosition(uint32_t position) = 0;
    virtual uint32_t position() const = 0;
    virtual uint32_t maximum() const = 0;

    // Combo boxes: items with a value each; indices from 0, -1 for none.
    virtual void clearItems() = 0;
    virtual void addItem(const std::string& text, const std::string& value) = 0;
    virtual int itemCount() const = 0;
    virtual int currentIndex() const = 0;
    virtual void setCurrentIndex(int index) = 0;
    virtual std::string itemValue(int index) const = 0;

    // Fixed icons and pictures: the image resource by name ("WinZIcon").
    virtual void setImage(const std::string& resource) = 0;
    // Fixed icons: a standard icon of the system (IDI_QUESTION, IDI_HAND, ...), drawn at the control's
    // size; an unknown id shows none.
    virtual void setSystemIcon(int iconId) = 0;

    // Sliders: the range of positions; position() and setPosition() give and set the position.
    virtual void setSliderRange(int minimum, int maximum) = 0;

    // Text views: where the selection starts (the caret when nothing is selected), counted from 0 in
    // UTF-16 units of the shown text (one per character, two for one outside the Basic Multilingual
    // Plane), a line break counting one; and moving the caret there.
    virtual int64_t caretPosition() const = 0;
    virtual void setCaretPosition(int64_t position) = 0;

    // The toolkit's widget (tests and the backend only).
    virtual void* nativeHandle() const = 0;
};

class DialogWindow;

// What the backend gives a dialog: its window and the means to make its controls.
class DialogImpl {
public:
    virtual ~DialogImpl() = default;
    virtual void setClientSize(int width, int height) = 0;
    virtual TextSize clientSize() const = 0;
    virtual Rect frameGeometry() const = 0; // the window with its frame, in screen pixels
    virtual void move(int x, int y) = 0;    // the frame's top-left corner
    virtual void setCaption(const std::string& caption) = 0;
    virtual std::string caption() const = 0;
    virtual void setIcons(const std::string& large, const std::string& small) = 0;
    virtual std::unique_ptr<Control> createControl(const ControlTemplate& pixels, const FontSpec& font) = 0;
    virtual void appendPage(Control& tabControl, DialogWindow& page, const std::string& caption) = 0;
    virtual void setPageCaption(Control& tabControl, int index, const std::string& caption) = 0;
    virtual void selectPage(Control& tabControl, int index) = 0;
    virtual int exec() = 0; // modal; returns the result given to end()
    virtual void show() = 0;
    virtual void end(int result) = 0;
    virtual void destroy() = 0; // the window goes; the object stays
    virtual bool isVisible() const = 0;
    virtual void setTopmost() = 0;
    virtual void startTimer(int milliseconds) = 0; // one-shot; delivers WM_TIMER
    virtual void acceptDroppedFiles() = 0;
    virtual void setMinimumClientSize(int width, int height) = 0;
    virtual void* nativeHandle() const = 0;
};

// The GUI toolkit's side; installed by the GUI part of the platform.
class DialogBackend {
public:
    virtual ~DialogBackend() = default;
    virtual std::unique_ptr<DialogImpl> createDialog(DialogWindow& dialog, const DialogTemplate& dialogTemplate,
                                                     const Window* owner) = 0;
    // Dialog base units of a font: x the average width of the 52 letters, y the line height.
    virtual TextSize baseUnits(const FontSpec& font) = 0;
    virtual TextSize textExtent(const std::string& text, const FontSpec& font) = 0;
    // The work area of the screen (SM_CXFULLSCREEN, SM_CYFULLSCREEN).
    virtual TextSize screenClientSize() = 0;
    // The work area, with its origin, of the screen that holds the window (the primary screen for
    // none, or one not shown yet): task bars and side panels left out, other monitors counted.
    virtual Rect workArea(const Window* near) = 0;
    // Frame widths around a client area of a window with a title bar: left, top, right, bottom.
    virtual Rect frameMargins() = 0;
    // The active top-level window of the program, if it is one of our dialogs.
    virtual Window* activeWindow() = 0;
    // The extent of a text of several lines (LF, CR LF or CR end a line) as a DrawnText control lays
    // it out: the widest line and the height of all lines. With a width above 0, words wrap at it.
    virtual TextSize textBlockExtent(const std::string& text, const FontSpec& font, int width = 0) = 0;
};

void setDialogBackend(DialogBackend* backend);
// The installed backend; nullptr in a program without windows.
DialogBackend* dialogBackend();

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

    const std::string& resourceName() const { return m_resourceName; }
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
    std::string m_resourceName;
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
