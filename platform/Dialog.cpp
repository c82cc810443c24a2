/*
 * Builds dialog windows from templates through the installed backend and routes their events. The
 * constructor converts the template's dialog-unit rectangles to pixels with the font's base units,
 * gets a DialogImpl from the backend and creates each control through it. Most public methods then
 * forward to that impl and do nothing once Destroy() has reset it. Events enter through Dispatch,
 * whose default is StandardHandling: an id's event method registered with onEvent runs first, then
 * the virtual hook, guarded by a shared alive flag because a handler may delete the dialog.
 * Anchored controls are moved or stretched on WM_SIZE.
 */
#include "platform/DialogBackend.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

// The one process-wide backend; it stays null until setDialogBackend is called, and backend()
// aborts if a dialog is built before then.
DialogBackend* g_backend = nullptr;

DialogBackend& backend() {
    // A window without a GUI is a programming error of the caller, not a user's situation.
    if (!g_backend) {
        std::fputs("papyrant: a dialog was opened without a GUI application object\n", stderr);
        std::abort();
    }
    return *g_backend;
}

} // namespace

void setDialogBackend(DialogBackend* backend) { g_backend = backend; }
DialogBackend* dialogBackend() { return g_backend; }

// Half of c is added to a non-negative product and subtracted from a negative one before the
// truncating division, so halves round away from zero: mulDiv(5, 3, 2) is (15+1)/2 = 8, and
// mulDiv(-5, 3, 2) is (-15-1)/2 = -8.
int mulDiv(int a, int b, int c) {
    const int64_t product = int64_t(a) * b;
    const int64_t half = c / 2;
    return int(product >= 0 ? (product + half) / c : (product - half) / c);
}

// Converting both corners and subtracting keeps neighbouring rectangles touching. With a base
// width of 7, x 3 and w 3 give left (21+2)/4 = 5 and right (42+2)/4 = 11, so the width is 6, where
// converting the width alone would give 5.
Rect dialogUnitsToPixels(const Rect& units, TextSize baseUnits) {
    const int left = mulDiv(units.x, baseUnits.width, 4);
    const int top = mulDiv(units.y, baseUnits.height, 8);
    const int right = mulDiv(units.x + units.w, baseUnits.width, 4);
    const int bottom = mulDiv(units.y + units.h, baseUnits.height, 8);
    return {left, top, right - left, bottom - top};
}

DialogWindow::DialogWindow(const DialogTemplate& dialogTemplate, const Window* owner, DialogMode mode)
    : m_mode(mode), m_owner(owner), m_style(dialogTemplate.style), m_font(dialogTemplate.font) {
    // The base units come first because every rectangle conversion below depends on them. The
    // controls are copies, so their rects can be turned into pixels while the template stays in
    // dialog units.
    DialogBackend& gui = backend();
    m_baseUnits = gui.baseUnits(m_font);
    m_impl = gui.createDialog(*this, dialogTemplate, owner);
    setNativeHandle(m_impl->nativeHandle());
    const Rect client = dialogUnitsToPixels(dialogTemplate.rect, m_baseUnits);
    m_impl->setClientSize(client.w, client.h);
    m_impl->setCaption(dialogTemplate.caption);
    for (const ControlTemplate& unitTemplate : dialogTemplate.controls) {
        ControlTemplate pixels = unitTemplate;
        pixels.rect = dialogUnitsToPixels(unitTemplate.rect, m_baseUnits);
        addControl(pixels);
    }
}

DialogWindow::~DialogWindow() {
    *m_alive = false;
    // Controls first: they belong to the window.
    m_controls.clear();
    m_impl.reset();
}

Control* DialogWindow::control(int id) const {
    // A linear search; with duplicate ids the first control added is returned, and the same holds
    // for names below.
    for (const auto& control : m_controls)
        if (control->id() == id) return control.get();
    return nullptr;
}

Control* DialogWindow::control(const std::string& name) const {
    for (const auto& control : m_controls)
        if (control->name() == name) return control.get();
    return nullptr;
}

Control& DialogWindow::addControl(const ControlTemplate& pixels, const FontSpec* font) {
    m_controls.push_back(m_impl->createControl(pixels, font ? *font : m_font));
    return *m_controls.back();
}

void DialogWindow::removeControl(Control& control) {
    // The anchoring goes before the control, so a later WM_SIZE never reaches a destroyed control.
    // Event methods stay keyed by id.
    std::erase_if(m_anchored, [&control](const Anchoring& a) { return a.control == &control; });
    std::erase_if(m_controls, [&control](const std::unique_ptr<Control>& c) { return c.get() == &control; });
}

void DialogWindow::anchor(Control& control, unsigned edges) {
    // Anchoring a control again replaces its earlier entry. Its geometry and the client size now
    // become the reference for later WM_SIZE deltas.
    std::erase_if(m_anchored, [&control](const Anchoring& a) { return a.control == &control; });
    m_anchored.push_back({&control, edges, control.geometry(), clientSize()});
}

int DialogWindow::ShowModal() {
    if (!m_impl) return 0;
    placeForShowing();
    return m_impl->exec();
}

void DialogWindow::Show() {
    if (!m_impl) return;
    // A child page is placed by its tab control, so only modal and modeless dialogs are
    // positioned.
    if (m_mode != DialogMode::Child) placeForShowing();
    m_impl->show();
}

void DialogWindow::EndDialog(int result) {
    if (m_impl) m_impl->end(result);
}

void DialogWindow::Destroy() {
    // Anchorings and controls are dropped before the native window, in the destructor's order.
    // Afterwards isDestroyed() is true and the forwarding methods do nothing.
    if (!m_impl) return;
    m_anchored.clear();
    m_controls.clear();
    m_impl->destroy();
    m_impl.reset();
    setNativeHandle(nullptr);
}

bool DialogWindow::isVisible() const { return m_impl && m_impl->isVisible(); }

void DialogWindow::setCaption(const std::string& caption) {
    if (m_impl) m_impl->setCaption(caption);
}

std::string DialogWindow::caption() const { return m_impl ? m_impl->caption() : std::string(); }

void DialogWindow::setIcons(const std::string& large, const std::string& small) {
    if (m_impl) m_impl->setIcons(large, small);
}

void DialogWindow::setClientSize(int width, int height) {
    if (m_impl) m_impl->setClientSize(width, height);
}

TextSize DialogWindow::clientSize() const { return m_impl ? m_impl->clientSize() : TextSize{}; }

void DialogWindow::setMinimumClientSize(int width, int height) {
    if (m_impl) m_impl->setMinimumClientSize(width, height);
}

Rect DialogWindow::frameGeometry() const { return m_impl ? m_impl->frameGeometry() : Rect{}; }

void DialogWindow::move(int x, int y) {
    if (m_impl) m_impl->move(x, y);
}

void DialogWindow::centerOnScreen() {
    // The owner counts only while it has a native handle; otherwise workArea gets null. For
    // example, an area of 0,0,1920x1040 and a 400x300 frame give move(760, 370).
    const Window* near = m_owner && m_owner->nativeHandle() ? m_owner : nullptr;
    const Rect area = backend().workArea(near);
    const Rect frame = frameGeometry();
    move(area.x + (area.w - frame.w) / 2, area.y + (area.h - frame.h) / 2);
}

// Centred on the screen when the template says so, else on the owner (the screen without one).
void DialogWindow::placeForShowing() {
    if (m_style & DS_CENTER)
        centerOnScreen();
    else
        centerOnOwner();
}

void DialogWindow::centerOnOwner() {
    const auto* owner = dynamic_cast<const DialogWindow*>(m_owner);
    // Falls back to the screen when the owner is not a dialog, has been destroyed or is hidden.
    if (!owner || owner->isDestroyed() || !owner->isVisible()) return centerOnScreen();
    const Rect outer = owner->frameGeometry();
    const Rect frame = frameGeometry();
    // Over the owner, yet on the screen that holds it.
    const Rect area = backend().workArea(owner);
    // The max() keeps the clamp's low bound at or below the high bound when the frame is wider
    // than the area. An owner at x 1800, 400 wide, and a 300-wide frame on an area 1920 wide
    // centre at 1850, which is clamped to 1620.
    const int x = std::clamp(outer.x + (outer.w - frame.w) / 2, area.x, std::max(area.x, area.x + area.w - frame.w));
    const int y = std::clamp(outer.y + (outer.h - frame.h) / 2, area.y, std::max(area.y, area.y + area.h - frame.h));
    move(x, y);
}

void DialogWindow::setTopmost() {
    if (m_impl) m_impl->setTopmost();
}

void DialogWindow::startTimer(int milliseconds) {
    if (m_impl) m_impl->startTimer(milliseconds);
}

void DialogWindow::acceptDroppedFiles() {
    if (m_impl) m_impl->acceptDroppedFiles();
}

void DialogWindow::appendPage(Control& tabControl, DialogWindow& page, const std::string& caption) {
    if (m_impl) m_impl->appendPage(tabControl, page, caption);
}

void DialogWindow::setPageCaption(Control& tabControl, int index, const std::string& caption) {
    if (m_impl) m_impl->setPageCaption(tabControl, index, caption);
}

void DialogWindow::selectPage(Control& tabControl, int index) {
    if (m_impl) m_impl->selectPage(tabControl, index);
}

int DialogWindow::Dispatch(const WindowEvent& event) { return StandardHandling(event); }

void DialogWindow::runEventMethod(int id) {
    const auto method = m_eventMethods.find(id);
    if (method == m_eventMethods.end()) return;
    // A copy: the method may set the control's method anew while it runs.
    const std::function<void()> run = method->second;
    run();
}

int DialogWindow::StandardHandling(const WindowEvent& event) {
    switch (event.message) {
    case WM_CLOSE:
        // Sending IDCANCEL through Dispatch lets a subclass handle closing the same way as the
        // cancel button.
        if (control(IDCANCEL))
            Dispatch(WindowEvent::command(IDCANCEL));
        else
            EndDialog(0);
        return 0;
    case WM_COMMAND: {
        Control* clicked = control(int(event.id()));
        if (!clicked) {
            // Escape in a dialog without a cancel button: the close command.
            if (event.id() == uint32_t(IDCANCEL)) Dispatch({WM_CLOSE, 0, 0});
            return 0;
        }
        const int id = clicked->id();
        // The local copy of the flag stays readable even if the event method deletes this object.
        // m_impl and the control are looked up again afterwards, because either may be gone.
        const std::shared_ptr<bool> alive = m_alive;
        runEventMethod(id);
        // The event method may have destroyed the dialog (its window or the object) or the control.
        if (!*alive || !m_impl || !(clicked = control(id))) return 0;
        switch (clicked->kind()) {
        case ControlKind::PushButton:
        case ControlKind::CheckBox:
        case ControlKind::RadioButton:
            if (event.code() == BN_CLICKED) BUTTONCLICK(*clicked);
            break;
        case ControlKind::ComboBox:
            if (event.code() == CBN_SELCHANGE) LISTBOXSELECT(*clicked);
            break;
        case ControlKind::TextView:
            if (event.code() == EN_SELCHANGE) SelectionChange(*clicked);
            break;
        default:
            break;
        }
        return 0;
    }
    case WM_TIMER:
        TIMER();
        return 0;
    case WM_HSCROLL:
        // The slider's id comes in lParam, and the same alive check applies after its event
        // method.
        if (control(int(event.lParam))) {
            const std::shared_ptr<bool> alive = m_alive;
            runEventMethod(int(event.lParam));
            if (Control* slider = *alive && m_impl ? control(int(event.lParam)) : nullptr) HorizontalSlide(*slider);
        }
        return 0;
    case WM_SIZE: {
        // Width is the low 16 bits and height the next 16, so 0x01E00280 gives 640 by 480.
        const int width = int(event.lParam & 0xFFFF), height = int((event.lParam >> 16) & 0xFFFF);
        for (const Anchoring& a : m_anchored) {
            const int dx = width - a.client.width, dy = height - a.client.height;
            Rect r = a.place;
            // Anchored right as well as left, the control stretches; anchored right only, it
            // moves. With x 10, w 100 and the client grown from 300 to 350, the right-only control
            // moves to x 60, while left and right together make w 150. The bottom edge works the
            // same way.
            if (a.edges & AN_RIGHT) (a.edges & AN_LEFT ? r.w : r.x) += dx;
            if (a.edges & AN_BOTTOM) (a.edges & AN_TOP ? r.h : r.y) += dy;
            // A dialog shrunk below the anchoring size can make the width or height negative, so
            // they are held at 0.
            a.control->setGeometry({r.x, r.y, std::max(0, r.w), std::max(0, r.h)});
        }
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace platform
