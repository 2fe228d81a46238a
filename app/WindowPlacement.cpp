#include "app/WindowPlacement.h"

#include "desk/DeskKey.h"
#include "desk/DeskSlider.h"
#include "desk/KnobScale.h"
#include "desk/LightPad.h"
#include "desk/StreamLamp.h"

#include <QWidget>

#include <algorithm>
#include <array>
#include <optional>
#include <tuple>
#include <vector>

namespace {

// Between two windows that stand side by side, and between the desk and the status
// lines below or above it.
constexpr int kGap = 12;

int right(const QRect& area) {
    return area.left() + area.width();
}

int bottom(const QRect& area) {
    return area.top() + area.height();
}

int centred(int start, int length, int size) {
    return start + (length - size) / 2;
}

// Between `low` and `high`; `low` where the window is larger than the room.
int clamped(int value, int low, int high) {
    return std::max(low, std::min(value, high));
}

qint64 covered(const QRect& part, const QRect& window) {
    const QRect both = part.intersected(window);
    return both.isEmpty() ? 0 : qint64(both.width()) * both.height();
}

qint64 offArea(const QRect& part, const QRect& area) {
    return qint64(part.width()) * part.height() - covered(part, area);
}

// How much a placement hides of what must stay in view, in the order it matters.
using Hidden = std::array<qint64, 4>;

struct Scene {
    QRect desk;
    QRect status;
    const WindowFrames& frames;

    QRect inDesk(const QRect& part) const { return part.translated(desk.topLeft() + frames.deskContent); }

    Hidden hiddenBy(const QRect& stream) const {
        const DeskParts& parts = frames.deskParts;
        return {covered(inDesk(parts.pads), stream), covered(status, stream),
                covered(inDesk(parts.reception), stream), covered(inDesk(parts.controls), stream)};
    }
};

struct StreamChoice {
    QPoint place;
    Hidden hidden;
};

// Every place worth trying, the more natural first: beside the desk, then over the
// panel's upper part or the desk's right-hand plate, at the heights where a status
// band or the desk's lamp ends.
StreamChoice bestStream(const QRect& area, const Scene& scene) {
    const QSize size = scene.frames.stream;
    const QRect& desk = scene.desk;
    const int xs[] = {right(desk) + kGap,
                      desk.left() - kGap - size.width(),
                      scene.inDesk(scene.frames.deskParts.controls).left(),
                      right(area) - size.width(),
                      area.left()};
    const int below = scene.status.isEmpty() ? desk.top() : bottom(scene.status) + kGap;
    const int ys[] = {desk.top(),
                      area.top(),
                      bottom(scene.inDesk(scene.frames.deskParts.reception)) + kGap,
                      below,
                      scene.status.top() - kGap - size.height(),
                      bottom(area) - size.height()};
    std::optional<StreamChoice> best;
    for (const int y : ys)
        for (const int x : xs) {
            const QPoint place = keptInside(area, {x, y}, size);
            const Hidden hidden = scene.hiddenBy(QRect(place, size));
            if (!best || hidden < best->hidden)
                best = StreamChoice{place, hidden};
        }
    return *best;
}

struct Layout {
    QPoint panel;
    QPoint desk;
};

// The panel's frame may leave the area below its status lines, never elsewhere.
QPoint panelKept(const QRect& area, QPoint wanted, const WindowFrames& frames) {
    const int statusEnd = frames.panelStatus.top() + frames.panelStatus.height();
    return keptInside(area, wanted, {frames.panel.width(), statusEnd});
}

// The arrangements worth trying, in the order they are preferred where several keep
// everything in view.
std::vector<Layout> layouts(const QRect& area, const WindowFrames& frames) {
    const QSize& panel = frames.panel;
    const QSize& desk = frames.desk;
    const QSize& stream = frames.stream;
    const int statusTop = frames.panelStatus.top();
    const int statusEnd = statusTop + frames.panelStatus.height();
    std::vector<Layout> all;

    // Side by side, tops in line: centred as a pair; as a row with Connect Stream at
    // its right; lower, so Connect Stream fits above the status lines; only the panel
    // lower.
    const int pair = panel.width() + kGap + desk.width();
    const int pairTop = centred(area.top(), area.height(), std::max(panel.height(), desk.height()));
    const int lowered = area.top() + stream.height() + kGap - statusTop;
    for (const int left : {centred(area.left(), area.width(), pair),
                           centred(area.left(), area.width(), pair + kGap + stream.width())})
        for (const auto& [deskTop, panelTop] :
             {std::pair{pairTop, pairTop}, std::pair{std::max(pairTop, lowered), std::max(pairTop, lowered)},
              std::pair{pairTop, std::max(pairTop, lowered)}})
            all.push_back({{left, panelTop}, {left + panel.width() + kGap, deskTop}});

    // The desk over the panel's upper part, the status lines below it (or above it),
    // the desk as far left or right as Connect Stream beside it needs.
    const int deskCentre = centred(area.left(), area.width(), desk.width());
    const int centreY = centred(area.top(), area.height(), desk.height());
    const int belowDesk = std::min(centreY, bottom(area) - frames.panelStatus.height() - kGap - desk.height());
    const int aboveDesk = std::max(centreY, area.top() + statusEnd + kGap);
    for (const int deskY : {belowDesk, area.top(), aboveDesk})
        for (const int deskX : {deskCentre, right(area) - stream.width() - kGap - desk.width(),
                                area.left() + stream.width() + kGap, area.left(), right(area) - desk.width()}) {
            const QPoint deskAt = keptInside(area, {deskX, deskY}, desk);
            const int panelY = deskY != aboveDesk ? deskAt.y() + desk.height() + kGap - statusTop
                                                  : deskAt.y() - kGap - statusEnd;
            for (const int panelX : {centred(deskAt.x(), desk.width(), panel.width()), area.left(),
                                     right(area) - panel.width()})
                all.push_back({{panelX, panelY}, deskAt});
        }

    // No room to stack them: the beginning of the status lines left of the desk.
    all.push_back({{area.left(), centred(area.top(), area.height(), panel.height())},
                   {right(area) - desk.width(), centreY}});
    return all;
}

}  // namespace

QPoint keptInside(const QRect& area, QPoint wanted, QSize size) {
    return {clamped(wanted.x(), area.left(), right(area) - size.width()),
            clamped(wanted.y(), area.top(), bottom(area) - size.height())};
}

QPoint placeStream(const QRect& area, const QRect& desk, const WindowFrames& frames, const QRect& status) {
    return bestStream(area, Scene{desk, status, frames}).place;
}

WindowPlaces placeWindows(const QRect& area, const WindowFrames& frames) {
    std::optional<std::tuple<Hidden, WindowPlaces>> best;
    for (const Layout& layout : layouts(area, frames)) {
        const QPoint panel = panelKept(area, layout.panel, frames);
        const QPoint desk = keptInside(area, layout.desk, frames.desk);
        const Scene scene{QRect(desk, frames.desk), frames.panelStatus.translated(panel), frames};
        const StreamChoice stream = bestStream(area, scene);
        Hidden hidden = stream.hidden;
        // The desk stands in front of the panel: what it hides of the status lines, and
        // what of them is off the area, counts as hidden as much as what Connect Stream hides.
        hidden[1] += covered(scene.status, scene.desk) + offArea(scene.status, area);
        if (!best || hidden < std::get<0>(*best))
            best = {hidden, WindowPlaces{panel, desk, stream.place}};
    }
    return std::get<1>(*best);
}

QMargins frameBorder(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

WindowFrames framesAround(QSize panel, QMargins border, const QRect& status, const QWidget& desk,
                          QSize streamContent) {
    const auto unite = [&desk]<typename Part>(Part*) {
        QRect all;
        for (const Part* part : desk.findChildren<Part*>())
            all |= QRect(part->mapTo(&desk, QPoint(0, 0)), part->size());
        return all;
    };
    QRect reception = unite(static_cast<StreamLamp*>(nullptr));
    for (const DeskKey* key : desk.findChildren<DeskKey*>())
        if (key->text() == QStringLiteral("Connect Stream"))
            reception |= QRect(key->mapTo(&desk, QPoint(0, 0)), key->size());
    const QPoint content(border.left(), border.top());
    return {panel,
            status.translated(content),
            desk.size().grownBy(border),
            content,
            streamContent.grownBy(border),
            {unite(static_cast<LightPad*>(nullptr)), reception,
             unite(static_cast<KnobScale*>(nullptr)) | unite(static_cast<DeskSlider*>(nullptr))}};
}
