#pragma once
// What the classes of the Qt dialog backend share: the properties that mark our windows and controls,
// control names for screen readers, tooltips, images, and sending events to a dialog object.

#include "platform/Dialog.h"

#include <QIcon>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QStyle>

#include <string>

class QAbstractButton;
class QObject;
class QWidget;

namespace platform {

inline constexpr const char* kDialogProperty = "papyrantDialog";
inline constexpr const char* kKindProperty = "papyrantControlKind";
// Marks the button a dialog's template makes its default (CS_DEFAULT_BUTTON).
inline constexpr const char* kDefaultButtonProperty = "papyrantDefaultButton";

ControlKind kindOf(const QObject* widget);
bool isControl(const QObject* widget);

// A control's tooltip as plain text (see PlainToolTip in QtDialogSupport.cpp).
void setPlainToolTip(QWidget* widget, const std::string& text);
// Mnemonic marks are no part of a name a screen reader speaks ("&&" is a literal "&").
QString withoutMnemonics(QString text);
// An edit, a list, a progress bar, a slider or a text view shows no text that names it: screen
// readers get the nearest fixed text on its row or just above it, else the title of the innermost
// frame round it, else the window's caption. Run after every control made
// and every text or caption changed, so names follow the language.
void nameControlsByLabels(QWidget* window);
// The hyperlink control's text: <A HREF="address">word</A> becomes a link, the rest stays as it is.
QString hyperlinkHtml(const QString& text);
// The least client width at which a window's title bar shows the caption whole (DialogBackend::captionWidth).
int captionLeastWidth(const QString& caption);
// An image or icon of the program's artwork by resource name; none when it is missing.
QPixmap loadImage(const std::string& resource);
QIcon loadIcon(const std::string& resource);
// Line ends of an 8-bit text as Qt draws them: CR LF and CR become LF.
QString withLineFeeds(QString text);

constexpr int kDrawnTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs;

// The style's standard pixmap for a Win32 IDI_ icon id (SP_CustomBase for none).
QStyle::StandardPixmap systemIcon(int iconId);
// Sends an event to the dialog object, unless the window has gone meanwhile.
void dispatchTo(QWidget* window, const WindowEvent& event);
// Qt keeps the selected one of a window's radio buttons selected; a program may still clear them all.
void uncheck(QAbstractButton* button);
// The available geometry of the screen that holds the widget's window (the primary screen when it
// has none yet).
QRect screenArea(const QWidget* widget);

} // namespace platform
