#pragma once
// The widget of a DrawnText control.

#include "platform/qt/QtDialogSupport.h"

#include <QLabel>
#include <QPainter>

namespace platform {

// A DrawnText control: the text on the button face, with no margins, laid out exactly as
// QtBackend::textBlockExtent() measures it, so a control of the measured size shows all of it.
class DrawnLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Button));
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        painter.drawText(rect(), kDrawnTextFlags, withLineFeeds(text()));
    }
};

} // namespace platform
