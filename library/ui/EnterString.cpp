/*
 * Asks the user for one line of text in a modal EnterStrDlg, with optional check boxes. The
 * constructor measures the labels with GetTextDim, then adds and places the prompt, the edit
 * field, the check boxes and OK/Cancel. Dispatch keeps the check-box bits in NCHKST and saves the
 * edit text on OK. EnterString copies the result and the bits out before Destroy, and returns the
 * default value unless the dialog was accepted. A window stored by SetTopWindowObject takes
 * precedence over the backend's active window as the owner.
 */
#include "ui/EnterString.h"

#include "lang/Lang.h"
#include "lang/TokenString.h"
#include "platform/DialogBackend.h"

#include <algorithm>

using namespace platform;

namespace {

constexpr int kPromptId = 1000;
constexpr int kEditId = 1001;
// Check box i (from 1) stands for bit i - 1 of NCHKST.
constexpr int kCheckBoxBase = 2000; // check box i has id 2000 + i

Window* g_topWindow = nullptr;

DialogTemplate dialogTemplate(const std::optional<std::string>& caption, const FontSpec* font) {
    DialogTemplate result;
    result.name = "EnterStrDlg";
    // Only an absent caption takes the token's text; an empty caption stays empty.
    result.caption = caption ? *caption : GetLangToken("400004");
    result.font = font ? *font : FontSpec{"MS Sans Serif", 8, false};
    // Centred on the screen, also when it has an owner; size and place are set in code.
    result.style = DS_CAPTION | DS_CENTER;
    return result;
}

} // namespace

EnterStrDlg::EnterStrDlg(const Window* owner, const std::optional<std::string>& caption, const std::string& prompt,
                         const std::string& defaultValue, const std::optional<std::string>& editTemplate,
                         const std::optional<std::string>& checkLabels, uint32_t checkState, const FontSpec* font,
                         bool selectAll)
    : DialogWindow(dialogTemplate(caption, font), owner, DialogMode::Modal) {
    DialogBackend& gui = *dialogBackend(); // the base class has made the window, so there is one
    const auto extent = [this](const std::string& text) { return GetTextDim(this, text, this->font()); };
    const std::string okText = GetLangToken("400005");
    const std::string cancelText = GetLangToken("400006");

    const int nH = extent(okText).height + 4;      // line height
    const int nBH = nH + nH / 2;                   // button height
    // Sized to the Cancel label alone and used for both buttons.
    const int nBW = extent(cancelText).width + 12; // button width, both buttons
    int nW = std::max(2 * nBW + 12, extent(prompt).width + 8);
    const TextSize screen = gui.screenClientSize();
    // The width is kept between a third and a half of the screen: on a screen 1200 wide, a
    // 300-pixel prompt gets 400 and a 700-pixel one gets 600.
    if (nW < screen.width / 3)
        nW = screen.width / 3;
    else if (nW > screen.width / 2)
        nW = screen.width / 2; // a longer prompt is cut off at the dialog's edge

    m_prompt = &addControl({kPromptId, ControlKind::FixedText, "PROMPT", prompt, {}, CS_SINGLE_LINE, {}});
    m_edit = &addControl({kEditId, ControlKind::Edit, "EDIT", {}, {}, 0, {}});
    if (editTemplate) m_edit->setInputMask(*editTemplate);
    m_edit->setText(defaultValue);
    if (selectAll) m_edit->selectAll(); // the first keystroke replaces the default text

    NCHKST = checkState;
    int nB = 0; // height of the check-box block
    if (checkLabels) {
        // Labels beyond kMaxCheckBoxes get no box, and their bits stay as they were in NCHKST.
        const int count = std::min(NumToken(*checkLabels, ";"), int32_t(kMaxCheckBoxes));
        int widest = 0;
        for (int i = 1; i <= count; ++i) {
            const std::string label = Token(*checkLabels, ";", i);
            Control& box = addControl(
                {kCheckBoxBase + i, ControlKind::CheckBox, "CHECKBOX" + std::to_string(i), label, {}, 0, {}});
            // For example, a checkState of 5 checks boxes 1 and 3.
            box.setChecked(NCHKST & (1u << (i - 1)));
            m_checkBoxes.push_back(&box);
            widest = std::max(widest, extent(label).width + 22);
        }
        // Each box takes nH + 1 pixels, and the block has one extra pixel.
        nB = (nH + 1) * count + 1;
        nW = std::max(nW, widest + 8);
    }
    // Long check-box labels may widen the dialog beyond half the screen, but never beyond the screen,
    // so the buttons stay where the user can reach them.
    const Rect margins = gui.frameMargins();
    nW = std::max(1, std::min(nW, screen.width - margins.x - margins.w));
    // The edit field ends at 2 * nH + 11, the boxes start at 2 * nH + 12, and the buttons at 2 *
    // nH + nB + 19; the 23 leaves a 4-pixel margin below the buttons.
    const int height = 2 * nH + nB + nBH + 23;

    m_ok = &addControl({IDOK, ControlKind::PushButton, "OK", okText, {}, CS_DEFAULT_BUTTON, {}});
    m_cancel = &addControl({IDCANCEL, ControlKind::PushButton, "CANCEL", cancelText, {}, 0, {}});

    m_prompt->setGeometry({4, 4, nW - 8, nH});
    m_edit->setGeometry({4, nH + 5, nW - 8, nH + 6});
    for (size_t i = 0; i < m_checkBoxes.size(); ++i)
        m_checkBoxes[i]->setGeometry({4, 2 * nH + 12 + int(i) * (nH + 1), nW - 8, nH});
    const int buttonsTop = 2 * nH + nB + 19;
    m_ok->setGeometry({4, buttonsTop, nBW, nBH});
    m_cancel->setGeometry({nBW + 8, buttonsTop, nBW, nBH});

    setClientSize(nW, height);
    // The frame margins are added so that the whole window, not just its client area, is centred.
    const int windowWidth = nW + margins.x + margins.w;
    const int windowHeight = height + margins.y + margins.h;
    move(std::max(0, (screen.width - windowWidth) / 2), std::max(0, (screen.height - windowHeight) / 2));
    m_edit->setFocus();
}

int EnterStrDlg::Dispatch(const WindowEvent& event) {
    if (event.message == WM_COMMAND) {
        const uint32_t id = event.id();
        if (id == uint32_t(IDOK)) {
            // Saved here because Value falls back to m_value once Destroy has cleared m_edit.
            if (m_edit) m_value = m_edit->text();
            EndDialog(1);
        } else if (id == uint32_t(IDCANCEL)) {
            EndDialog(0);
        } else if (id > uint32_t(kCheckBoxBase) && id - kCheckBoxBase <= uint32_t(kMaxCheckBoxes)) {
            const Control* box = control(int(id));
            if (box && box->kind() == ControlKind::CheckBox) {
                // Box id 2003 maps to bit 1 << 2.
                const uint32_t bit = 1u << (id - kCheckBoxBase - 1);
                NCHKST = box->isChecked() ? NCHKST | bit : NCHKST & ~bit;
            }
        }
    }
    return StandardHandling(event);
}

// Reads the live field while the dialog exists, and the text saved on OK or Destroy after that.
std::string EnterStrDlg::Value() const { return m_edit ? m_edit->text() : m_value; }

void EnterStrDlg::Destroy() {
    if (m_edit) m_value = m_edit->text();
    m_checkBoxes.clear();
    m_prompt = m_edit = m_ok = m_cancel = nullptr;
    DialogWindow::Destroy();
}

std::string EnterString(const Window* owner, const std::optional<std::string>& caption, const std::string& prompt,
                        const std::string& defaultValue, const std::optional<std::string>& editTemplate, bool* accepted,
                        const std::optional<std::string>& checkLabels, uint32_t* checkState, FontSpec* font) {
    // A missing owner, or one without a native window, is replaced by the top window.
    if (!owner || !owner->nativeHandle()) owner = GetTopWindowObject();
    bool ok = false;
    std::string value;
    // Without a GUI (a command-line program) there is nobody to ask: as if cancelled.
    if (dialogBackend()) {
        EnterStrDlg dialog(owner, caption, prompt, defaultValue, editTemplate, checkLabels,
                           checkState ? *checkState : 0, font);
        ok = dialog.ShowModal() == 1;
        // Copied back whether the dialog was accepted or not.
        if (checkState) *checkState = dialog.NCHKST;
        if (ok) value = dialog.Value();
        dialog.Destroy();
    }
    if (font) *font = FontSpec{};
    if (accepted) *accepted = ok;
    // The defaultValue is returned on cancel, on close and when there is no GUI.
    return ok ? value : defaultValue;
}

TextSize GetTextDim(const Window*, const std::string& text, const FontSpec& font) {
    DialogBackend* gui = dialogBackend();
    return gui ? gui->textExtent(text, font) : TextSize{};
}

Window* GetTopWindowObject() {
    if (g_topWindow) return g_topWindow;
    DialogBackend* gui = dialogBackend();
    return gui ? gui->activeWindow() : nullptr;
}

void SetTopWindowObject(Window* window) { g_topWindow = window; }
