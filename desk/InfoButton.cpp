/*
 * Paints a round key as three filled shapes stacked around the widget's centre: a ring, a disc
 * inset in it and the letter on top. The press state comes from QAbstractButton and alters just
 * the disc's upper colour; the tag is stored and handed back, and has no part in the drawing.
 */
#include "desk/InfoButton.h"

#include "desk/Painting.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr QRgb kRingTop = 0xA69884;
constexpr QRgb kRingBottom = 0x554C48;
constexpr QRgb kDiscTop = 0x38383E;
constexpr QRgb kDiscTopPressed = 0x484047;
constexpr QRgb kDiscBottom = 0x212026;
constexpr QRgb kLetter = 0xFFDFAE;

}  // namespace

InfoButton::InfoButton(QWidget* parent) : QAbstractButton(parent) {
    // Like the pads: mouse only, and no focus that nothing shows.
    setFocusPolicy(Qt::NoFocus);
}

int InfoButton::tag() const {
    return _tag;
}

void InfoButton::setTag(int tag) {
    _tag = tag;
}

void InfoButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();

    const QRectF ring(centre - QPointF(13, 13), QSizeF(26, 26));
    QPainterPath rim;
    rim.addEllipse(ring);
    fillTopToBottom(painter, rim, QColor(kRingTop), QColor(kRingBottom));
    QPainterPath disc;
    // Insetting by 1.3 leaves that much of the ring showing around a disc 23.4 across.
    disc.addEllipse(ring.adjusted(1.3, 1.3, -1.3, -1.3));
    fillTopToBottom(painter, disc, QColor(isDown() ? kDiscTopPressed : kDiscTop), QColor(kDiscBottom));

    QPainterPath letter;
    letter.addEllipse(QRectF(centre.x() - 1.5, centre.y() - 5.8, 3, 3));
    letter.addRoundedRect(QRectF(centre.x() - 1.3, centre.y() - 1.2, 2.6, 7), 1.3, 1.3);
    painter.fillPath(letter, QColor(kLetter));
}
