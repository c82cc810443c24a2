#pragma once
// The GUI toolkit's side of the dialog windows: what the backend that the GUI part of the platform
// installs (platform/qt) implements. Dialog windows are made through it (platform/Dialog.cpp); windows
// that measure texts or the screen ask the installed backend directly.

#include "platform/Dialog.h"

#include <memory>
#include <string>

namespace platform {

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
    // The least client width at which a window's title bar shows the caption whole: the caption in a
    // bold title font, and room for the window manager's icon and three buttons beside it.
    virtual int captionWidth(const std::string& caption) = 0;
    // The active top-level window of the program, if it is one of our dialogs.
    virtual Window* activeWindow() = 0;
    // The extent of a text of several lines (LF, CR LF or CR end a line) as a DrawnText control lays
    // it out: the widest line and the height of all lines. With a width above 0, words wrap at it.
    virtual TextSize textBlockExtent(const std::string& text, const FontSpec& font, int width = 0) = 0;
};

void setDialogBackend(DialogBackend* backend);
// The installed backend; nullptr in a program without windows.
DialogBackend* dialogBackend();

} // namespace platform
