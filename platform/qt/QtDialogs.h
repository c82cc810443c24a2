#pragma once
// Qt's side of the dialog windows, the file dialogs and text measurement (see platform/DialogBackend.h
// and platform/FileDialog.h). The GUI application object installs it for its lifetime; tests that make
// their own QApplication call installQtDialogs(). The backend's classes each have their file here
// (QtDialogImpl, QtControl, the control widgets, QtFileDialogs, LinkAccessible).

#include "platform/qt/NativeWidget.h"

class QFont;
class QWidget;

namespace platform {

struct FontSpec;
class DialogWindow;

void installQtDialogs(bool install);

// The installed font for a Windows face name ("MS Shell Dlg" and the other sans faces become
// Liberation Sans, "Lucida Console" a fixed-width font).
QFont toQFont(const FontSpec& font);

// A TextView control shows a large text while the rest of it is still being added from the event
// loop; this adds the rest at once.
void finishTextLoading(QWidget* textView);

// The dialog object behind one of our windows, or nullptr.
DialogWindow* dialogOf(QWidget* widget);

} // namespace platform
