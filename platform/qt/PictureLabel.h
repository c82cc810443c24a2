#pragma once
// The widget of a Picture control.

#include <QLabel>
#include <QPainter>

namespace platform {

// A picture control shows its image as large as fits, undistorted and centred: the template sizes
// the control for the picture in the classic font, and another font changes its proportions by a few
// per cent. The strips left over repeat the picture's edge rows or columns, so a picture with plain
// edges looks as if it filled the control.
class PictureLabel final : public QLabel {
public:
    using QLabel::QLabel;
    void setImage(const QPixmap& pixmap) {
        m_pixmap = pixmap;
        update();
    }
    // Where the picture itself is drawn.
    QRect pictureRect() const {
        if (m_pixmap.isNull()) return {};
        const QSize size = m_pixmap.size().scaled(this->size(), Qt::KeepAspectRatio);
        return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (m_pixmap.isNull()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect picture = pictureRect();
        const int w = m_pixmap.width(), h = m_pixmap.height();
        if (picture.left() > 0) {
            painter.drawPixmap(QRect(0, picture.top(), picture.left(), picture.height()), m_pixmap, QRect(0, 0, 1, h));
            painter.drawPixmap(
                QRect(picture.right() + 1, picture.top(), width() - picture.right() - 1, picture.height()), m_pixmap,
                QRect(w - 1, 0, 1, h));
        }
        if (picture.top() > 0) {
            painter.drawPixmap(QRect(picture.left(), 0, picture.width(), picture.top()), m_pixmap, QRect(0, 0, w, 1));
            painter.drawPixmap(
                QRect(picture.left(), picture.bottom() + 1, picture.width(), height() - picture.bottom() - 1), m_pixmap,
                QRect(0, h - 1, w, 1));
        }
        painter.drawPixmap(picture, m_pixmap);
    }

private:
    QPixmap m_pixmap;
};

} // namespace platform
