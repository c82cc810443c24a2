#pragma once
// The controls of the Qt dialog backend: the widget of each control kind, and the Control object
// that windows call on it.

#include "platform/Control.h"

#include <memory>

class QWidget;

namespace platform {

// The widget of a control, made in the window (not yet named, placed or connected).
QWidget* makeWidget(const ControlTemplate& control, QWidget* window);
// The control object of a widget that makeWidget() made in window.
std::unique_ptr<Control> makeQtControl(QWidget* widget, QWidget* window, const ControlTemplate& control);

} // namespace platform
