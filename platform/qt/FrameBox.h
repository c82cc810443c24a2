#pragma once
// The widget of a GroupBox or RadioGroup control.

#include <algorithm>
#include <utility>
#include <vector>

#include <QFontMetrics>
#include <QGroupBox>
#include <QPainter>
#include <QPushButton>

namespace platform {

// A group box: a frame whose title sits on its top line, as in a classic dialog, not above the frame.
// A check box or radio button of the window placed on that line hides it behind its box and text
// (the frame is drawn under the other controls, and the line is left out there).
class FrameBox final : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        const int line = metrics.height() / 2;
        const int right = width() - 1, bottom = height() - 1;
        // The parts of the top line that stay hidden, in this widget's coordinates.
        std::vector<std::pair<int, int>> hidden;
        if (!title().isEmpty()) hidden.emplace_back(6, 8 + metrics.horizontalAdvance(title()) + 2);
        if (parentWidget())
            for (QAbstractButton* button :
                 parentWidget()->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (qobject_cast<QPushButton*>(button) || !button->isVisible()) continue;
                const QRect place = button->geometry().translated(-pos());
                if (place.top() > line || place.bottom() < line) continue;
                hidden.emplace_back(place.left(), place.left() + std::min(place.width(), button->sizeHint().width()));
            }
        std::sort(hidden.begin(), hidden.end());
        painter.setPen(palette().color(QPalette::Mid));
        int x = 0;
        for (const auto& [from, to] : hidden) {
            if (from > x) painter.drawLine(x, line, std::min(from, right + 1) - 1, line);
            x = std::max(x, to);
        }
        if (x <= right) painter.drawLine(x, line, right, line);
        painter.drawLine(0, line, 0, bottom);
        painter.drawLine(right, line, right, bottom);
        painter.drawLine(0, bottom, right, bottom);
        if (title().isEmpty()) return;
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        painter.drawText(QRect(8, 0, width() - 8, metrics.height()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, title());
    }
};

} // namespace platform
