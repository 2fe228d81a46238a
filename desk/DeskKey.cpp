#include "desk/DeskKey.h"

#include "desk/Painting.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// The pads' colours: well, face, rim and legend.
constexpr QRgb kWell = 0x0C0C10;
constexpr QRgb kFaceTop = 0x4D414A;
constexpr QRgb kFaceTopPressed = 0x574A54;
constexpr QRgb kFaceBottom = 0x1B1720;
constexpr QRgb kRim = 0x756670;
constexpr QRgb kFocusRim = 0xFFB32E;
constexpr QRgb kTitle = 0xFFE9C6;
constexpr QRgb kTitleShadow = 0x140F16;

constexpr double kRadius = 9;
constexpr double kPressedDepth = 2;

}  // namespace

DeskKey::DeskKey(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setText(title);
    setAccessibleName(title);
    // Tab reaches it; a click does not leave it holding keys (the desk takes focus back).
    setFocusPolicy(Qt::TabFocus);
}

// Qt leaves the focus where it is when the focused widget itself is clicked, so a key
// reached with Tab would keep it: the click hands it back to the nearest ancestor that
// takes focus from clicks (the desk, which ignores keys).
void DeskKey::mousePressEvent(QMouseEvent* event) {
    if (hasFocus()) {
        for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
            if (up->focusPolicy() & Qt::ClickFocus) {
                up->setFocus(Qt::MouseFocusReason);
                break;
            }
        }
    }
    QAbstractButton::mousePressEvent(event);
}

void DeskKey::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const QRectF face = bounds.adjusted(3, 2, -3, -6);

    QPainterPath well;
    well.addRoundedRect(face.translated(0, 2).adjusted(-2, -2, 2, 2), kRadius + 2, kRadius + 2);
    painter.fillPath(well, QColor(kWell));

    const QRectF top = face.translated(0, isDown() ? kPressedDepth : 0);
    QPainterPath path;
    path.addRoundedRect(top, kRadius, kRadius);
    fillTopToBottom(painter, path, QColor(isDown() ? kFaceTopPressed : kFaceTop), QColor(kFaceBottom));
    const bool keyboard = hasFocus();
    painter.strokePath(path, QPen(QColor(keyboard ? kFocusRim : kRim), keyboard ? 1.5 : 1));

    QFont font = this->font();
    font.setFamily(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(kTitleShadow));
    painter.drawText(top.translated(0, 1), Qt::AlignCenter, text());
    painter.setPen(QColor(kTitle));
    painter.drawText(top, Qt::AlignCenter, text());
}
