#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// The sizes of the three windows as the window system frames them, title bar and
// borders included, with the parts of each that placing them must keep in view.
struct WindowFrames {
    QSize panel;
    // The panel's status lines, in the coordinates of the panel's frame.
    QRect panelStatus;
    QSize desk;
    // Where the desk's content (its points) begins inside its frame.
    QPoint deskContent;
    QSize stream;
};

// Where each window's frame opens: its top-left corner.
struct WindowPlaces {
    QPoint panel;
    QPoint desk;
    QPoint stream;
};

// Places the windows on a screen's available area so that the panel's status lines
// stay in view beside the desk: the panel and the desk side by side, centred as a
// pair, where the area is wide enough; otherwise the desk centred and the panel's
// status lines below or above it, the desk moved up or down only as far as that needs;
// where neither fits, the panel at the left edge and the desk right of the middle, so
// the beginning of the status lines shows. Connect Stream goes beside the desk.
WindowPlaces placeWindows(const QRect& area, const WindowFrames& frames);

// Where Connect Stream opens beside a desk that stands at `desk` (its frame): to its
// right, else to its left, higher or lower if that keeps it off `keepClear` (the
// panel's status lines); where the area has room for neither, over the desk's
// right-hand controls rather than its pads, as far as the area allows.
QPoint placeStream(const QRect& area, const QRect& desk, QPoint deskContent, QSize stream,
                   const QRect& keepClear = QRect());

// The frames as the window system draws them, taken from the panel once it shows: the
// desk and Connect Stream get the same title bar and borders around their contents.
// `status` is where the panel's status lines lie in the panel's own coordinates.
WindowFrames framesAround(const QWidget& panel, const QRect& status, QSize deskContent, QSize streamContent);
