#pragma once
// The controls of a dialog window: their kinds, styles and templates, and the interface that windows
// call on them (the GUI backend implements it, see platform/DialogBackend.h). Units and names as in
// platform/Dialog.h.

#include <cstdint>
#include <string>
#include <utility>

namespace platform {

struct FontSpec {
    // A constructor rather than member initializers: GCC 12 at -O3 took the string of a brace-initialised
    // template's font for uninitialised (-Wmaybe-uninitialized, a false alarm).
    FontSpec(std::string face = "MS Shell Dlg", double points = 8, bool bold = false)
        : face(std::move(face)), points(points), bold(bold) {}
    std::string face; // Windows face names are mapped to installed fonts
    double points;
    bool bold;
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
    // What screen readers call a control that shows no text of its own (a picture, a frame without a
    // title); a control with a text, or named by a label, is called by that.
    virtual void setAccessibleName(const std::string& name) = 0;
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

    // Progress bars: a range from 0 to maximum, which a run sets once per stage and moves after every tag.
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

} // namespace platform
