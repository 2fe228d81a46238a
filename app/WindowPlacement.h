#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// The parts of the desk that another window must not hide, in the desk's content
// coordinates, most important first.
struct DeskParts {
    QRect pads;
    // The "Empfang" lamp and the Connect Stream key beside it.
    QRect reception;
    // The knob and the bars.
    QRect controls;
};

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
    DeskParts deskParts;
};

// Where each window's frame opens: its top-left corner.
struct WindowPlaces {
    QPoint panel;
    QPoint desk;
    QPoint stream;
};

// Places the panel and the desk on a screen's available area so that the desk never
// hides the panel's status lines, and so that Connect Stream, when it opens, finds a
// place beside them (see placeStream). In order of preference: side by side, centred as
// a pair; the pair lower, so Connect Stream fits over the panel's upper part; the desk
// above the panel's status lines (the panel's lower part may leave the area), as far
// left or right as Connect Stream needs beside it. Only the panel's status band has to
// stay on the area; the desk stays wholly on it.
WindowPlaces placeWindows(const QRect& area, const WindowFrames& frames);

// Where Connect Stream opens with the desk's frame at `desk` and the panel's status
// lines at `status` (empty while the panel does not show): beside the desk where there
// is room, else where it hides the least of, in this order, the pads, the status
// lines, the "Empfang" lamp with its key, the knob and the bars. Always on the area.
QPoint placeStream(const QRect& area, const QRect& desk, const WindowFrames& frames, const QRect& status);

// The position that keeps a window of this size inside the area, as near to `wanted`
// as it can; a window larger than the area keeps its top-left corner in it.
QPoint keptInside(const QRect& area, QPoint wanted, QSize size);

// The frames as the window system draws them: the panel's, and around the desk's and
// Connect Stream's contents the same title bar and borders. `status` is where the
// panel's status lines lie in the panel's own coordinates; the desk's parts are read
// from its window.
WindowFrames framesAround(QSize panel, QMargins border, const QRect& status, const QWidget& desk,
                          QSize streamContent);
// The title bar and borders the window system puts around the window, none before it
// has framed it.
QMargins frameBorder(const QWidget& window);
