/*
 * Paints the webhook diagram into a pixmap: three boxes in a row, a fourth below the last, solid
 * arrows along the row and a dashed one from the fourth box back to the middle. webhookPath() sets
 * up a painter that works in grid units, so positions stay the same at every resolution. Arrows
 * and labels are placed from the box frames. The helpers share that painter, and each sets the
 * pen, brush or font it needs, so none relies on what the call before left behind.
 */
#include "resources/WebhookPath.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Drawn on a grid of 640 × 236 and enlarged, so its words print at the size of the text.
constexpr QSize kGrid(640, 236);
constexpr double kEnlarged = 1.3;
constexpr QRgb kInk = 0x1B1720;
constexpr QRgb kQuiet = 0x4A4550;
// TikFinity's boxes cool, the program's warm in the desk's amber.
constexpr QRgb kTheirsFill = 0xE9EEF5;
constexpr QRgb kTheirsEdge = 0x5A6B80;
constexpr QRgb kOursFill = 0xFFF3DE;
constexpr QRgb kOursEdge = 0xC07A1A;

struct Box {
    QRectF frame;
    bool ours;
    QString title;
    QStringList lines;
};

void drawBox(QPainter& painter, const Box& box, const QFont& font) {
    painter.setPen(QPen(QColor(box.ours ? kOursEdge : kTheirsEdge), 1.6));
    painter.setBrush(QColor(box.ours ? kOursFill : kTheirsFill));
    painter.drawRoundedRect(box.frame, 9, 9);
    QFont bold = font;
    bold.setBold(true);
    // Measured apart from the painter, so the spacing is in grid units like the frame. Title and
    // lines form one block centred in the box: at a spacing of 15, three lines take 45 and start
    // at 31.5 in a box centred on 54.
    const double spacing = QFontMetricsF(font).lineSpacing();
    const double height = spacing * double(1 + box.lines.size());
    double y = box.frame.center().y() - height / 2;
    painter.setPen(QColor(kInk));
    painter.setFont(bold);
    painter.drawText(QRectF(box.frame.left(), y, box.frame.width(), spacing), Qt::AlignCenter, box.title);
    painter.setFont(font);
    for (const QString& line : box.lines) {
        y += spacing;
        painter.drawText(QRectF(box.frame.left(), y, box.frame.width(), spacing), Qt::AlignCenter, line);
    }
}

// A line through the points with an arrow head at the last one.
void drawArrow(QPainter& painter, const QList<QPointF>& points, bool dashed) {
    QPen pen(QColor(kInk), 1.6, dashed ? Qt::DashLine : Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath line(points.first());
    for (const QPointF& point : points.mid(1))
        line.lineTo(point);
    painter.drawPath(line);
    const QPointF tip = points.last();
    // The list needs at least two points. Only the last stretch gives the head its direction, so a
    // bent arrow points the way it arrives.
    const QPointF from = points[points.size() - 2];
    const double angle = std::atan2(tip.y() - from.y(), tip.x() - from.x());
    // Each corner lies 10 units from the tip, turned 0.45 rad (about 26°) to one side: for an
    // arrow to the right, about 9 back and 4.3 up or down.
    const auto corner = [&](double turn) {
        return tip - QPointF(std::cos(angle + turn), std::sin(angle + turn)) * 10;
    };
    QPainterPath head(tip);
    head.lineTo(corner(0.45));
    head.lineTo(corner(-0.45));
    head.closeSubpath();
    // A new solid pen, or the dashes of the line would go on round the head's outline.
    painter.setPen(QPen(QColor(kInk), 1.2));
    painter.setBrush(QColor(kInk));
    painter.drawPath(head);
}

void drawLabel(QPainter& painter, const QRectF& where, const QString& text, const QFont& font) {
    QFont italic = font;
    italic.setItalic(true);
    painter.setFont(italic);
    painter.setPen(QColor(kQuiet));
    painter.drawText(where, Qt::AlignCenter, text);
}

}  // namespace

QPixmap webhookPath(qreal pixelsPerPoint) {
    // QSize rounds after each product: 640 × 236 becomes 832 × 307, then 1664 × 614 at two pixels
    // per point.
    QPixmap picture(kGrid * kEnlarged * pixelsPerPoint);
    // Has to come before the painter opens, so that the painter counts in points and only the
    // enlargement is left to scale.
    picture.setDevicePixelRatio(pixelsPerPoint);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(kEnlarged, kEnlarged);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);

    const Box event{{10, 12, 180, 84}, false, QStringLiteral("TikFinity: Event"),
                    {QStringLiteral("wann etwas geschieht,"), QStringLiteral("z. B. ein Geschenk")}};
    const Box action{{230, 12, 180, 84}, false, QStringLiteral("TikFinity: Aktion"),
                     {QStringLiteral("mit Webhook:"), QStringLiteral("Ihr Link")}};
    const Box desk{{450, 12, 180, 84}, true, QStringLiteral("Korvo Lumdeck"),
                   {QStringLiteral("Stream-Empfang an:"), QStringLiteral("das Lichtfeld leuchtet")}};
    const Box stream{{450, 150, 180, 64}, true, QStringLiteral("Connect Stream"),
                     {QStringLiteral("„Link kopieren“")}};
    for (const Box& box : {event, action, desk, stream})
        drawBox(painter, box, font);

    // The boxes of the row share top and height, so one centre, 12 + 42 = 54, serves both arrows.
    // Their ends keep 2 units off the frames: the first runs from 192 to 228.
    const double row = event.frame.center().y();
    drawArrow(painter, {{event.frame.right() + 2, row}, {action.frame.left() - 2, row}}, false);
    drawLabel(painter, QRectF(event.frame.right(), row - 26, 40, 20), QStringLiteral("löst"), font);
    drawLabel(painter, QRectF(event.frame.right(), row + 6, 40, 20), QStringLiteral("aus"), font);
    drawArrow(painter, {{action.frame.right() + 2, row}, {desk.frame.left() - 2, row}}, false);
    drawLabel(painter, QRectF(action.frame.right(), row - 26, 40, 20), QStringLiteral("ruft"), font);
    drawLabel(painter, QRectF(action.frame.right(), row + 6, 40, 20), QStringLiteral("auf"), font);

    // Once, by hand: the link from Connect Stream into the action.
    const double low = stream.frame.center().y();
    // From (448, 182) left to (320, 182), then up to (320, 98), just below the action's box.
    drawArrow(painter,
              {{stream.frame.left() - 2, low}, {action.frame.center().x(), low},
               {action.frame.center().x(), action.frame.bottom() + 2}},
              true);
    drawLabel(painter, QRectF(action.frame.center().x(), low + 4, stream.frame.left() - action.frame.center().x(), 20),
              QStringLiteral("einmal einfügen"), font);
    drawLabel(painter, QRectF(action.frame.center().x(), low + 22, stream.frame.left() - action.frame.center().x(), 20),
              QStringLiteral("(Strg+V)"), font);
    return picture;
}
