#pragma once

#include "app/DragWatch.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class QWidget;

// Where the user put one of the program's windows, for each set of screens: kept in the
// settings once a move the user made with the pointer has ended (never the window
// system's own moves after a show, a placing or a change of screens), with the whole
// frame on one screen; given back on the next run with the same screens, pulled
// wholly onto the screen where it shows. Where the user has not moved it, the
// program's own placement holds. Where the compositor places every window (Wayland,
// and X11 programs under it) nothing is moved or kept.
class WindowMemory : public QObject {
    Q_OBJECT

public:
    // `name` tells the windows apart in the settings; `buttonHeld` tells whether the
    // user's hand holds the window (by default: a pointer button is down, or the pointer
    // stands on the window's title bar). Lives as long as the window.
    WindowMemory(QWidget* window, const QString& name, bool compositorPlaces = compositorPlacesWindows(),
                 std::function<bool()> buttonHeld = {});
    ~WindowMemory() override;

    // Moves the window where the user last put it with these screens, when that still
    // shows on one, otherwise to `placed`, the frame position the program chose.
    void place(QPoint placed);
    // Where the user last put the window with the present screens, wholly inside the
    // area of these it shows on; none when the user never moved it there.
    std::optional<QPoint> remembered(const QList<QRect>& areas) const;
    // Whether the user's move is under way or waits to be kept.
    bool moving() const { return _state == DragWatch::State::dragging; }
    // Whether a move with a button held now counts as the user's.
    bool resting() const { return _state == DragWatch::State::resting; }

    // Whether a frame at its place can still be taken by its title bar: at least half
    // of the band along its top lies on one of the areas.
    static bool shows(const QRect& frame, const QList<QRect>& areas);
    static bool compositorPlacesWindows();
    // The same for a platform plugin's name and the WAYLAND_DISPLAY the program sees.
    static bool compositorPlaces(const QString& platform, const QString& waylandDisplay);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handle(DragWatch::Event event);
    void keep();
    bool onTitleBar(QPoint pointer) const;

    QWidget* _window;
    QString _name;
    bool _compositorPlaces;
    std::function<bool()> _buttonHeld;
    std::function<bool()> _handOn;
    DragWatch::State _state = DragWatch::State::hidden;
    // Where the window stood before the user's move began.
    QPoint _before;
    QTimer _settling;
    QTimer _still;
};
