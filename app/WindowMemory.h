#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

class QWidget;

// Where the user put one of the program's windows: kept in the settings as soon as the
// user moves it, and given back on the next run as long as it still shows on one of
// the screens. Where the user has not moved it, the program's own placement holds.
// Under Wayland the compositor places every window and tells nobody where; there
// nothing is moved or kept.
class WindowMemory : public QObject {
public:
    // `name` tells the windows apart in the settings. Lives as long as the window.
    WindowMemory(QWidget* window, const QString& name, bool compositorPlaces = compositorPlacesWindows());

    // Moves the window where the user last put it, when that still shows on a screen,
    // otherwise to `placed`, the frame position the program chose.
    void place(QPoint placed);
    // Where the user last put the window, when its frame there still shows on one of
    // these areas; none when the user never moved it.
    std::optional<QPoint> remembered(const QList<QRect>& areas) const;

    // Whether a frame at its place can still be taken by its title bar: at least half
    // of the band along its top lies on one of the areas.
    static bool shows(const QRect& frame, const QList<QRect>& areas);
    static bool compositorPlacesWindows();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _window;
    QString _key;
    bool _compositorPlaces;
    // Where the program last put the window; a move elsewhere is the user's.
    std::optional<QPoint> _placed;
};
