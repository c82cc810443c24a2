/*
 * Builds and runs the choice dialog. AskDlg makes a local CITAskDlg, AdjustFace adds the icon, the
 * message and the buttons and lays them out, and ShowModal then feeds events to Dispatch, which
 * records the clicked button's number and ends the dialog with 1. AskDlg reads that number with
 * GetItemNo before Destroy. StaticText and KMIcon each wrap one control of their owning dialog;
 * their Destroy removes it and nulls the pointer, so later calls on the wrapper leave the removed
 * control alone.
 */
#include "ui/AskDlg.h"

#include "lang/TokenString.h"
#include "platform/DialogBackend.h"
#include "ui/EnterString.h"

#include <algorithm>

using namespace platform;

namespace {

DialogTemplate askTemplate() {
    DialogTemplate result;
    result.name = "CITAskDlg";
    result.font = FontSpec{"MS Sans Serif", 8, false};
    result.style = DS_CAPTION | DS_CENTER; // its size is set by AdjustFace
    return result;
}

// Both the StaticText and GetTextRect use this conversion, so the measured text matches the shown
// text line for line.
std::string withLineBreaks(std::string text) {
    std::replace(text.begin(), text.end(), ';', '\n');
    return text;
}

} // namespace

StaticText::StaticText(DialogWindow& owner, int id, const std::string& text, const FontSpec* font)
    : m_owner(owner), m_text(withLineBreaks(text)) {
    // The rectangle is a placeholder: AdjustFace sets the real geometry once everything is
    // measured.
    m_control = &owner.addControl({id, ControlKind::DrawnText, "TEXT", m_text, {0, 0, 50, 50}, CS_NO_TABSTOP}, font);
}

void StaticText::SetText(const std::string& text) {
    m_text = text;
    Refresh();
}

void StaticText::Refresh() {
    if (m_control) m_control->setText(m_text);
}

void StaticText::Destroy() {
    if (m_control) m_owner.removeControl(*m_control);
    m_control = nullptr;
    m_text.clear();
}

KMIcon::KMIcon(DialogWindow& owner, int id, const Rect& place) : m_owner(owner) {
    m_control = &owner.addControl({id, ControlKind::FixedIcon, "ICON", {}, place, CS_NO_TABSTOP});
    SetIcon(IDI_QUESTION);
}

void KMIcon::SetIcon(int iconId) {
    m_icon = iconId;
    if (m_control) m_control->setSystemIcon(iconId);
}

void KMIcon::Destroy() {
    if (m_control) m_owner.removeControl(*m_control);
    m_control = nullptr;
    m_icon = 0;
}

CITAskDlg::CITAskDlg(const Window* owner) : DialogWindow(askTemplate(), owner, DialogMode::Modal) {}

CITAskDlg::~CITAskDlg() = default;

void CITAskDlg::AdjustFace(const std::optional<std::string>& message, const std::optional<std::string>& caption,
                           const std::optional<std::string>& buttons, bool errorIcon, const FontSpec* font,
                           int32_t defaultButton) {
    std::string text = message.value_or(std::string());
    // Removed before the control is made, so '^' is neither shown nor measured.
    std::erase(text, '^');
    std::string labels = buttons.value_or("&OK");
    if (caption) setCaption(*caption);
    const FontSpec measuring = font ? *font : this->font();

    const TextSize base = baseUnits();
    // The margins come from the dialog's base units (width in quarters, height in eighths); with
    // base width 8 and height 16, G is 4, MX is 16 and MY is 16.
    const int G = mulDiv(2, base.width, 4);
    const int MX = mulDiv(8, base.width, 4);
    const int MY = mulDiv(8, base.height, 8);

    m_icon = std::make_unique<KMIcon>(*this, kIconId);
    if (errorIcon) m_icon->SetIcon(IDI_HAND);
    m_text = std::make_unique<StaticText>(*this, kTextId, text, font);
    const std::string shown = m_text->Text();
    const TextSize textRect = GetTextRect(this, shown, measuring);
    int TW = textRect.width, TH = textRect.height;

    // The buttons' least width and their height follow one line of the font: taken from the whole
    // message, a message of five lines would make buttons five times as tall.
    const int lineHeight = GetTextDim(this, "0", measuring).height;
    // With a line height of 16 and the base units above, BW0 is mulDiv(39, 8, 4) = 78 and BH is
    // mulDiv(13, 16, 8) + 10 = 36.
    const int BW0 = mulDiv((lineHeight - 3) * 3, base.width, 4);
    const int BH = mulDiv(lineHeight - 3, base.height, 8) + 10;

    // NumToken gives 0 only for a blank label text, such as "  ", which falls back to a single
    // "&OK".
    int n = NumToken(labels, ";");
    if (n == 0) {
        labels = "&OK";
        n = 1;
    }
    if (defaultButton < 1 || defaultButton > n) defaultButton = 1;
    std::vector<int> widths;
    for (int k = 1; k <= n; ++k) {
        const std::string label = Token(labels, ";", k);
        Control& button = addControl({kTextId + k,
                                      ControlKind::PushButton,
                                      "BUTTON" + std::to_string(k),
                                      label,
                                      {0, 0, 10, 10},
                                      k == defaultButton ? unsigned(CS_DEFAULT_BUTTON) : 0u},
                                     font);
        m_buttons.push_back(&button);
        // Each button is at least BW0 wide and has MX of padding on both sides.
        widths.push_back(std::max(GetTextDim(this, label, measuring).width, BW0) + 2 * MX);
    }
    const TextSize screen = dialogBackend()->screenClientSize();
    const Rect margins = dialogBackend()->frameMargins();
    const int widest = screen.width - margins.x - margins.w;
    // A row of buttons wider than the screen goes on in further rows: twenty buttons in one row put
    // the last ones off the screen, where nobody can press them. rowStarts: each row's first button.
    std::vector<int> rowStarts{0};
    // Every row width includes both outer margins. Example: widest 800, MX 16, G 4, buttons 300
    // wide: 332, then 636, and the third would reach 940, so it starts row 2 and rowStarts becomes
    // {0, 2}. A single button wider than the screen still gets a row of its own.
    std::vector<int> rowWidths{2 * MX + widths[0]};
    for (int k = 1; k < n; ++k) {
        if (rowWidths.back() + G + widths[size_t(k)] > widest) {
            rowStarts.push_back(k);
            rowWidths.push_back(2 * MX + widths[size_t(k)]);
        } else {
            rowWidths.back() += G + widths[size_t(k)];
        }
    }
    // This end marker lets row r run from rowStarts[r] up to rowStarts[r + 1].
    rowStarts.push_back(n);
    const int rows = int(rowWidths.size());
    const int S = *std::max_element(rowWidths.begin(), rowWidths.end());

    // Not so narrow that the title bar cuts the caption short ("Infor...ation" over a short message).
    int W = std::max({TW + 32 + 3 * MX, S, dialogBackend()->captionWidth(DialogWindow::caption())});
    // A message wider than the screen wraps at its words instead of pushing the buttons off the
    // screen; the dialog then takes the screen's width (or the row of buttons' if that is wider).
    if (W > widest && TW + 32 + 3 * MX > S) {
        W = std::max(widest, S);
        TW = W - 3 * MX - 32;
        TH = dialogBackend()->textBlockExtent(shown, measuring, TW).height;
    }
    const int buttonsHeight = rows * BH + (rows - 1) * G;
    // The taller of icon and text, then the top, middle and bottom margins, then the block of
    // button rows.
    const int H = std::max(32, TH) + 3 * MY + buttonsHeight;
    setClientSize(W, H);
    const Rect frame = frameGeometry();
    // Centres the frame, not the client area, and keeps it from starting off the screen's left or
    // top edge.
    move(std::max(0, (screen.width - frame.w) / 2), std::max(0, (screen.height - frame.h) / 2));

    m_icon->control()->setGeometry({MX, MY, 32, 32});
    m_text->control()->setGeometry({2 * MX + 32, MY, W - 3 * MX - 32, TH});
    for (int row = 0; row < rows; ++row) {
        // The row width already holds 2 * MX, so this centres the row: W 700 and a row of 332 give
        // x = 184 + 16 = 200.
        int x = mulDiv(W - rowWidths[size_t(row)], 1, 2) + MX;
        const int y = H - MY - buttonsHeight + row * (BH + G);
        for (int k = rowStarts[size_t(row)]; k < rowStarts[size_t(row) + 1]; ++k) {
            m_buttons[size_t(k)]->setGeometry({x, y, widths[size_t(k)], BH});
            x += widths[size_t(k)] + G;
        }
    }
    m_buttons[size_t(defaultButton - 1)]->setFocus();
    // Reset so that GetItemNo stays 0 unless a button click arrives.
    m_chosen = 0;
}

int CITAskDlg::Dispatch(const WindowEvent& event) {
    // Only ids kTextId + 1 to kTextId + n are buttons; the message control's id kTextId is
    // excluded.
    if (event.message == WM_COMMAND && event.code() == BN_CLICKED && event.id() > uint32_t(kTextId) &&
        event.id() <= uint32_t(kTextId) + m_buttons.size()) {
        m_chosen = int32_t(event.id()) - kTextId;
        EndDialog(1);
    }
    return StandardHandling(event);
}

int32_t CITAskDlg::GetItemNo() const { return m_chosen; }

void CITAskDlg::Destroy() {
    if (m_text) m_text->Destroy();
    if (m_icon) m_icon->Destroy();
    // The buttons have no wrapper, so the dialog removes them itself before the window goes.
    for (Control* button : m_buttons) removeControl(*button);
    m_buttons.clear();
    DialogWindow::Destroy();
}

TextSize GetTextRect(const Window*, const std::string& text, const FontSpec& font) {
    DialogBackend* gui = dialogBackend();
    return gui ? gui->textBlockExtent(withLineBreaks(text), font) : TextSize{};
}

int32_t AskDlg(const std::optional<std::string>& message, const std::optional<std::string>& caption,
               const std::optional<std::string>& buttons, bool errorIcon, const FontSpec* font, int32_t defaultButton) {
    // Without a GUI (a command-line program) nobody can choose.
    if (!dialogBackend()) return -1;
    CITAskDlg dialog(GetTopWindowObject());
    dialog.AdjustFace(message, caption, buttons, errorIcon, font, defaultButton);
    const bool chosen = dialog.ShowModal() == 1;
    const int32_t item = dialog.GetItemNo();
    dialog.Destroy();
    // Only an end with 1, which Dispatch sets for a button click, counts as a choice.
    return chosen ? item : -1;
}
