/*
 * Sizes a popup once to its text, places it over the widget that opened it and keeps the press
 * that closes it from opening it again. The opener is parent and reference point in one: it owns
 * the popup, and positions are worked out from it at each showing and press.
 */
#include "app/InfoPopup.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>

InfoPopup::InfoPopup(const QString& text, QWidget* opener) : QFrame(opener, Qt::Popup), _opener(opener) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    auto* label = new QLabel(text, this);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->adjustSize();
    label->move(18, 18);
    // Twice the label's offset of 18, which leaves the same margin on the right and below.
    setFixedSize(label->size() + QSize(36, 36));
}

// An "i" in a circle, drawn in the text colour so it suits light and dark themes.
QIcon InfoPopup::openerIcon(const QPalette& palette) {
    constexpr int size = 20;
    const qreal ratio = qApp->devicePixelRatio();
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette.color(QPalette::WindowText);
    painter.setPen(QPen(ink, 1.6));
    // The pen reaches 0.8 beyond the rectangle on each side, so the ring spans 0.7 to 19.3 and
    // fits the 20 units.
    painter.drawEllipse(QRectF(1.5, 1.5, size - 3, size - 3));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawEllipse(QRectF(size / 2.0 - 1.2, 5.2, 2.4, 2.4));
    painter.drawRoundedRect(QRectF(size / 2.0 - 1.0, 8.8, 2.0, 6.4), 0.8, 0.8);
    return QIcon(pixmap);
}

void InfoPopup::showAtOpener() {
    const QPoint top = _opener->mapToGlobal(QPoint(_opener->width() / 2, 0));
    // A popup 200 wide over an opener centred at x 500 starts at 400, its lower edge at the
    // opener's top.
    QRect frame(QPoint(top.x() - width() / 2, top.y() - height()), size());
    if (const QScreen* screen = _opener->screen())
        frame.moveLeft(std::clamp(frame.left(), screen->availableGeometry().left(),
                                  screen->availableGeometry().right() - width()));
    move(frame.topLeft());
    show();
}

void InfoPopup::mousePressEvent(QMouseEvent* event) {
    // Without this the press would reach the opener again, which would reopen us.
    const QRect openerFrame(_opener->mapToGlobal(QPoint(0, 0)), _opener->size());
    // Must be set before the base class handles the press, since that closes the popup.
    setAttribute(Qt::WA_NoMouseReplay, openerFrame.contains(event->globalPosition().toPoint()));
    QFrame::mousePressEvent(event);
}
