#pragma once
// A window object of the platform layer: what other components keep as "a window" (the owner of a
// message box, the registered main window). Dialog windows derive from it.
//
// The window's widget is the GUI toolkit's; this layer keeps it as an opaque handle, so it names no
// toolkit type. The GUI part of the platform says what the handle is (platform/qt/NativeWidget.h), and
// only code that includes that may call widget().

namespace platform {

struct GuiToolkit;
// The toolkit's widget type; defined (for GuiToolkit) by the GUI part of the platform.
template <class Toolkit> struct NativeWidget;

class Window {
public:
    explicit Window(void* nativeHandle = nullptr) : m_native(nativeHandle) {}
    virtual ~Window();

    // The toolkit's widget behind the window, as an opaque handle; null for a window that has no widget (yet).
    void* nativeHandle() const { return m_native; }
    // The same widget with its type, for the GUI part of the platform, tests and the desktop program.
    template <class Toolkit = GuiToolkit> typename NativeWidget<Toolkit>::Type* widget() const {
        return static_cast<typename NativeWidget<Toolkit>::Type*>(m_native);
    }

protected:
    void setNativeHandle(void* nativeHandle) { m_native = nativeHandle; }

private:
    void* m_native;
};

} // namespace platform
