#include "app/WindowMemory.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <algorithm>

namespace {

// About a title bar's height: what the user needs on a screen to take the window.
constexpr int kTitleBand = 32;

QSettings settings() {
    return QSettings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck"));
}

QList<QRect> screenAreas() {
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas << screen->availableGeometry();
    return areas;
}

}  // namespace

WindowMemory::WindowMemory(QWidget* window, const QString& name, bool compositorPlaces)
    : QObject(window),
      _window(window),
      _key(QStringLiteral("Fenster/") + name),
      _compositorPlaces(compositorPlaces) {
    if (!_compositorPlaces)
        window->installEventFilter(this);
}

bool WindowMemory::compositorPlacesWindows() {
    return QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

bool WindowMemory::shows(const QRect& frame, const QList<QRect>& areas) {
    const QRect band(frame.topLeft(), QSize(frame.width(), std::min(frame.height(), kTitleBand)));
    const qint64 half = qint64(band.width()) * band.height() / 2;
    return std::any_of(areas.begin(), areas.end(), [&](const QRect& area) {
        const QRect seen = band.intersected(area);
        return !seen.isEmpty() && qint64(seen.width()) * seen.height() >= half;
    });
}

std::optional<QPoint> WindowMemory::remembered(const QList<QRect>& areas) const {
    if (_compositorPlaces)
        return std::nullopt;
    const QVariant stored = settings().value(_key);
    if (stored.typeId() != QMetaType::QPoint)
        return std::nullopt;
    const QPoint position = stored.toPoint();
    if (!shows(QRect(position, _window->frameGeometry().size()), areas))
        return std::nullopt;
    return position;
}

void WindowMemory::place(QPoint placed) {
    if (_compositorPlaces)
        return;
    _placed = remembered(screenAreas()).value_or(placed);
    _window->move(*_placed);
}

bool WindowMemory::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _window && event->type() == QEvent::Move && _window->isVisible()) {
        // Until the window system has framed the window, it may report the content's
        // corner where the program put the frame's: that is still the program's place.
        const QPoint position = _window->pos();
        if (position != _placed && _window->geometry().topLeft() != _placed) {
            _placed = position;
            settings().setValue(_key, position);
        }
    }
    return QObject::eventFilter(watched, event);
}
