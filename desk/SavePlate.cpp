#include "desk/SavePlate.h"

#include "desk/Painting.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr QRgb kRecessTop = 0x0F0E12;
constexpr QRgb kRecessBottom = 0x1C1A20;
constexpr QRgb kRecessPressedTop = 0x050407;
constexpr QRgb kRecessPressedBottom = 0x121015;
constexpr QRgb kTitle = 0xEBD3AC;
constexpr QRgb kTitlePressed = 0xC4AC88;
constexpr QRgb kSaved = 0xFFC76B;
constexpr QRgb kFailed = 0xFF8A70;
constexpr QRgb kLip = 0xFFF3E0;
constexpr QRgb kPressedRim = 0xFFB32E;

// The mark before an outcome: a tick for saved, a cross for not saved, in a box of
// `size` whose left centre is `at`.
void drawMark(QPainter& painter, SavePlate::Outcome outcome, QPointF at, double size) {
    QPainterPath mark;
    if (outcome == SavePlate::Outcome::saved) {
        mark.moveTo(at + QPointF(0, 0));
        mark.lineTo(at + QPointF(size * 0.36, size * 0.34));
        mark.lineTo(at + QPointF(size, -size * 0.42));
    } else {
        const double half = size * 0.36;
        const QPointF middle = at + QPointF(size / 2, 0);
        mark.moveTo(middle + QPointF(-half, -half));
        mark.lineTo(middle + QPointF(half, half));
        mark.moveTo(middle + QPointF(half, -half));
        mark.lineTo(middle + QPointF(-half, half));
    }
    painter.strokePath(mark, QPen(painter.pen().color(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

}  // namespace

SavePlate::SavePlate(const QString& title, QWidget* parent) : QPushButton(title, parent), _title(title) {
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(title);
    _titleAgain.setSingleShot(true);
    _titleAgain.setInterval(kOutcomeShown);
    connect(&_titleAgain, &QTimer::timeout, this, &SavePlate::showTitle);
}

void SavePlate::showOutcome(bool saved, const QString& reason) {
    _outcome = saved ? Outcome::saved : Outcome::failed;
    setText(saved ? QStringLiteral("Gespeichert") : QStringLiteral("Nicht gespeichert"));
    // The reason stays reachable after the title is back: it is the last save's.
    setToolTip(reason);
    setAccessibleDescription(reason);
    _titleAgain.start();
}

void SavePlate::showTitle() {
    _outcome = Outcome::none;
    setText(_title);
}

void SavePlate::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const bool pressed = isDown();

    QPainterPath seat;
    seat.addRoundedRect(bounds, 7, 7);
    painter.fillPath(seat, QColor(0, 0, 0, 89));
    QPainterPath recess;
    recess.addRoundedRect(bounds.adjusted(1, 1, -1, -1), 6, 6);
    fillTopToBottom(painter, recess, QColor(pressed ? kRecessPressedTop : kRecessTop),
                    QColor(pressed ? kRecessPressedBottom : kRecessBottom));
    // Shade under the upper edge, light on the lower lip: the plate lies below the top.
    // Pressed, it sinks deeper: a wider shade, and the lip falls into shadow.
    painter.fillRect(QRectF(6, 1.3, bounds.width() - 12, pressed ? 2.6 : 1), QColor(0, 0, 0, pressed ? 190 : 140));
    if (pressed) {
        // An amber rim, as on whatever moves on the desk.
        QColor rim(kPressedRim);
        rim.setAlphaF(0.7f);
        QPainterPath edge;
        edge.addRoundedRect(bounds.adjusted(1.5, 1.5, -1.5, -1.5), 5.5, 5.5);
        painter.strokePath(edge, QPen(rim, 1));
    } else {
        QColor lip(kLip);
        lip.setAlphaF(0.12f);
        painter.fillRect(QRectF(6, bounds.height() - 1.6, bounds.width() - 12, 0.8), lip);
    }

    QFont font = this->font();
    font.setFamily(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    painter.setFont(font);
    QRectF title = bounds.translated(0, pressed ? 1.2 : 0);
    QColor ink(kTitle);
    if (_outcome == Outcome::saved)
        ink = QColor(kSaved);
    else if (_outcome == Outcome::failed)
        ink = QColor(kFailed);
    else if (pressed)
        ink = QColor(kTitlePressed);
    if (_outcome != Outcome::none) {
        // The mark and the word centred together.
        const double mark = 9;
        const double gap = 6;
        const double width = painter.fontMetrics().horizontalAdvance(text()) + mark + gap;
        const double left = title.center().x() - width / 2;
        painter.setPen(ink);
        drawMark(painter, _outcome, QPointF(left, title.center().y()), mark);
        title.setLeft(left + mark + gap);
        title.setWidth(width - mark - gap);
    }
    painter.setPen(QColor(0, 0, 0, 153));
    painter.drawText(title.translated(0, -0.7), Qt::AlignCenter, text());
    painter.setPen(ink);
    painter.drawText(title, Qt::AlignCenter, text());
}
