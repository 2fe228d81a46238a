#include "app/WindowPlacement.h"

#include <QMargins>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

// Between two windows that stand side by side, and between the desk and the status
// lines below or above it.
constexpr int kGap = 12;
// The desk's right-hand controls begin here, in desk points, right of the pads (which
// end at x = 571).
constexpr int kDeskControlsLeft = 607;

// The position that keeps a window of this size inside the area, as near to `wanted`
// as it can; a window larger than the area keeps its top-left corner in it.
QPoint keptInside(const QRect& area, QPoint wanted, QSize size) {
    const int x = std::max(area.left(), std::min(wanted.x(), area.left() + area.width() - size.width()));
    const int y = std::max(area.top(), std::min(wanted.y(), area.top() + area.height() - size.height()));
    return {x, y};
}

int centred(int start, int length, int size) {
    return start + (length - size) / 2;
}

QPoint centredIn(const QRect& area, QSize size) {
    return {centred(area.left(), area.width(), size.width()),
            centred(area.top(), area.height(), size.height())};
}

struct Stacked {
    int deskY;
    int panelY;
};

// The desk's height and the panel's part from its status lines down fit below each
// other; the desk stays as near to the area's middle as that allows.
std::optional<Stacked> statusBelow(const QRect& area, const WindowFrames& frames, int centredY) {
    const int areaEnd = area.top() + area.height();
    const int underStatus = frames.panel.height() - frames.panelStatus.top();
    const int lowestDesk = areaEnd - underStatus - frames.desk.height();
    if (lowestDesk < area.top())
        return std::nullopt;
    const int deskY = std::min(centredY, lowestDesk);
    const int deskEnd = deskY + frames.desk.height();
    const int panelY =
        std::max(deskEnd - frames.panelStatus.top(),
                 std::min(deskEnd + kGap - frames.panelStatus.top(), areaEnd - frames.panel.height()));
    return Stacked{deskY, panelY};
}

// The panel's part down to the end of its status lines, then the desk.
std::optional<Stacked> statusAbove(const QRect& area, const WindowFrames& frames, int centredY) {
    const int areaEnd = area.top() + area.height();
    const int statusEnd = frames.panelStatus.top() + frames.panelStatus.height();
    const int highestDesk = area.top() + statusEnd;
    if (highestDesk + frames.desk.height() > areaEnd)
        return std::nullopt;
    const int deskY = std::max(centredY, highestDesk);
    const int panelY = std::min(deskY - statusEnd, std::max(area.top(), deskY - kGap - statusEnd));
    return Stacked{deskY, panelY};
}

}  // namespace

QPoint placeStream(const QRect& area, const QRect& desk, QPoint deskContent, QSize stream,
                   const QRect& keepClear) {
    const int areaEnd = area.left() + area.width();
    const int right = desk.left() + desk.width() + kGap;
    if (right + stream.width() <= areaEnd)
        return keptInside(area, {right, desk.top()}, stream);
    // Left of the desk is where the panel usually stands: there the window may go up or
    // down the area, but not over the panel's status lines.
    const int left = desk.left() - kGap - stream.width();
    if (left >= area.left()) {
        const int bottom = area.top() + area.height() - stream.height();
        for (const int y : {desk.top(), area.top(), bottom}) {
            const QPoint place = keptInside(area, {left, y}, stream);
            if (!QRect(place, stream).intersects(keepClear))
                return place;
        }
    }
    return keptInside(area, {desk.left() + deskContent.x() + kDeskControlsLeft, desk.top()}, stream);
}

WindowPlaces placeWindows(const QRect& area, const WindowFrames& frames) {
    const QSize& panel = frames.panel;
    const QSize& desk = frames.desk;
    WindowPlaces places;
    const int pairWidth = panel.width() + kGap + desk.width();
    if (pairWidth <= area.width() && std::max(panel.height(), desk.height()) <= area.height()) {
        // Tops in line, the pair in the middle of the area.
        const int left = centred(area.left(), area.width(), pairWidth);
        const int top = centred(area.top(), area.height(), std::max(panel.height(), desk.height()));
        places.panel = {left, top};
        places.desk = {left + panel.width() + kGap, top};
    } else {
        const QPoint centre = centredIn(area, desk);
        const std::optional<Stacked> below = statusBelow(area, frames, centre.y());
        const std::optional<Stacked> above = statusAbove(area, frames, centre.y());
        std::optional<Stacked> stacked = below ? below : above;
        if (below && above && std::abs(above->deskY - centre.y()) < std::abs(below->deskY - centre.y()))
            stacked = above;
        if (stacked) {
            places.desk = keptInside(area, {centre.x(), stacked->deskY}, desk);
            places.panel =
                keptInside(area, {centred(area.left(), area.width(), panel.width()), stacked->panelY}, panel);
        } else {
            // The desk as far right as Connect Stream, over its controls, still fits on
            // the area: the most of the status lines shows left of it.
            const int areaEnd = area.left() + area.width();
            const int streamRoom =
                areaEnd - frames.stream.width() - frames.deskContent.x() - kDeskControlsLeft;
            const int deskX = std::max(centre.x(), std::min(areaEnd - desk.width(), streamRoom));
            places.desk = keptInside(area, {deskX, centre.y()}, desk);
            places.panel = keptInside(area, {area.left(), centredIn(area, panel).y()}, panel);
        }
    }
    places.stream = placeStream(area, QRect(places.desk, desk), frames.deskContent, frames.stream,
                                frames.panelStatus.translated(places.panel));
    return places;
}

WindowFrames framesAround(const QWidget& panel, const QRect& status, QSize deskContent, QSize streamContent) {
    const QRect frame = panel.frameGeometry();
    const QRect inner = panel.geometry();
    const QMargins border(inner.left() - frame.left(), inner.top() - frame.top(),
                          frame.right() - inner.right(), frame.bottom() - inner.bottom());
    const QPoint content(border.left(), border.top());
    return {frame.size(), status.translated(content), deskContent.grownBy(border), content,
            streamContent.grownBy(border)};
}
