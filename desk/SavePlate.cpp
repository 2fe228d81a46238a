#include "desk/SavePlate.h"

#include "desk/Painting.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr QRgb kRecessTop = 0x0F0E12;
constexpr QRgb kRecessBottom = 0x1C1A20;
constexpr QRgb kRecessPressedTop = 0x0A090C;
constexpr QRgb kTitle = 0xEBD3AC;
constexpr QRgb kLip = 0xFFF3E0;

}  // namespace

SavePlate::SavePlate(const QString& title, QWidget* parent) : QPushButton(title, parent) {
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
}

void SavePlate::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();

    QPainterPath seat;
    seat.addRoundedRect(bounds, 7, 7);
    painter.fillPath(seat, QColor(0, 0, 0, 89));
    QPainterPath recess;
    recess.addRoundedRect(bounds.adjusted(1, 1, -1, -1), 6, 6);
    fillTopToBottom(painter, recess, QColor(isDown() ? kRecessPressedTop : kRecessTop),
                    QColor(kRecessBottom));
    // Shade under the upper edge, light on the lower lip: the plate lies below the top.
    painter.fillRect(QRectF(6, 1.3, bounds.width() - 12, 1), QColor(0, 0, 0, 140));
    QColor lip(kLip);
    lip.setAlphaF(0.12f);
    painter.fillRect(QRectF(6, bounds.height() - 1.6, bounds.width() - 12, 0.8), lip);

    QFont font = this->font();
    font.setFamily(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    painter.setFont(font);
    const QRectF title = bounds.translated(0, isDown() ? 0.6 : 0);
    painter.setPen(QColor(0, 0, 0, 153));
    painter.drawText(title.translated(0, -0.7), Qt::AlignCenter, text());
    painter.setPen(QColor(kTitle));
    painter.drawText(title, Qt::AlignCenter, text());
}
