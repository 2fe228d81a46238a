/*
 * Builds a desk with pads, knobs, bars and info keys, puts each control into a fixed state through
 * its setters and hands the shown surface to the screenshot helper. The background and the legends
 * are drawn here in code, and the controls are placed by hand as children of the surface, so the
 * grooves in the background have to match the bars' frames.
 */
#include "desk/DeskSlider.h"
#include "desk/DeskSurface.h"
#include "desk/InfoButton.h"
#include "desk/LightPad.h"

#include "desk/test/Pixels.h"

#include "testing/Screenshot.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <array>

namespace {

constexpr QSize kGallerySize(870, 620);

// Stand-ins for the desk's artwork, at twice their point size as the real ones come:
// a dark top with recessed grooves under the bars, and a cream legend.
QImage fabric(const QList<QRect>& grooves) {
    QImage image(kGallerySize * 2, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // From here on coordinates are in points, though the image holds two pixels for each.
    painter.scale(2, 2);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient top(0, 0, 0, kGallerySize.height());
    top.setColorAt(0, QColor(0x24202A));
    top.setColorAt(1, QColor(0x16141A));
    painter.fillRect(QRect(QPoint(0, 0), kGallerySize), top);
    for (const QRect& groove : grooves) {
        QPainterPath slot;
        slot.addRoundedRect(groove, 4, 4);
        painter.fillPath(slot, QColor(0x0C0C10));
        painter.setPen(QPen(QColor(0x3A3440), 1));
        // QRect's bottom() is top + height - 1, so the slot really ends at bottom() + 1. For a
        // groove at 342, 12 high, that is 354; the line at 354.5, one point wide, fills 354 to
        // 355, directly under the slot.
        painter.drawLine(QPointF(groove.left() + 4, groove.bottom() + 1.5),
                         QPointF(groove.right() - 4, groove.bottom() + 1.5));
    }
    return image;
}

QImage legend(const QString& title) {
    // Twice 152 by 96, the size of the rectangle a LightPad stretches its legend into, so the
    // aspect is kept.
    QImage image(304, 192, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(2, 2);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xFFE9C6), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(QPointF(76, 36), 16, 16);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(0, 62, 152, 28), Qt::AlignCenter, title);
    return image;
}

template <typename View>
View* place(DeskSurface& surface, const QRect& frame) {
    // The surface owns the new view as its child and deletes it; callers must not delete the
    // returned pointer.
    auto* view = new View(&surface);
    view->setGeometry(frame);
    return view;
}

// Every control in every state it shows, on one desk, for a person to look at.
TEST(DeskGallery, EveryControlInEveryState) {
    // The first bar's frame below, 206 by 36 at (630, 330), inset by 4 at the sides and 12 above
    // and below; the second groove follows 70 lower, like the second bar.
    const QRect barGroove(630 + 4, 330 + 12, 198, 12);
    DeskSurface surface;
    surface.resize(kGallerySize);
    surface.setFabric(fabric({barGroove, barGroove.translated(0, 70)}));

    struct Accent {
        QColor colour;
        QString title;
    };
    const Accent accents[] = {{QColor(0x309BFF), QStringLiteral("Blaulicht")},
                              {QColor(0xFFBD39), QStringLiteral("Finale")}};
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 4; ++column) {
            auto* pad = place<LightPad>(surface, QRect(39 + 181 * column, 40 + 136 * row, 170, 124));
            pad->setAccent(accents[row].colour);
            pad->setLegend(legend(accents[row].title));
            // Setting the heat directly skips the fade that setLit would start, so the picture
            // does not depend on timing.
            pad->setHeat(column % 2);  // dark, lit, pressed dark, pressed lit
            pad->setDown(column >= 2);
        }
    }
    for (int knob = 0; knob < 3; ++knob) {
        auto* slider = place<DeskSlider>(surface, QRect(39 + 190 * knob, 320, 180, 180));
        slider->setTag(12);
        slider->setRange(0, 255);
        slider->setValue(std::array{0, 96, 255}[knob]);
    }
    for (int bar = 0; bar < 2; ++bar) {
        auto* slider = place<DeskSlider>(surface, QRect(630, 330 + 70 * bar, 206, 36));
        slider->setTag(10 + bar);
        // One bar stands at the lower end of its range, the other at the upper end.
        slider->setRange(bar == 0 ? 1 : 0, 255);
        slider->setValue(bar == 0 ? 1 : 255);
    }
    for (int key = 0; key < 2; ++key)
        place<InfoButton>(surface, QRect(650 + 60 * key, 520, 38, 40))->setDown(key == 1);

    surface.show();
    saveScreenshot(&surface, QStringLiteral("desk-gallery"));
}

}  // namespace
