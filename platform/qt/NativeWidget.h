#pragma once
// What a window's native handle is in the Qt part of the platform: a QWidget. Include it to call
// platform::Window::widget().

#include "platform/Window.h"

class QWidget;

namespace platform {

template <> struct NativeWidget<GuiToolkit> { using Type = QWidget; };

} // namespace platform
