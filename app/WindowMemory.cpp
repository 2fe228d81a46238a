#include "app/WindowMemory.h"

#include "app/WindowPlacement.h"
#include "system/PointerButtons.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace {

using namespace std::chrono_literals;

// About a title bar's height: what the user needs on a screen to take the window.
constexpr int kTitleBand = 32;
// How long the window system may go on moving a window after it shows or the screens
// change; and how long a window stands still before the user's move counts as ended,
// which keeps writing the settings to once a second at most.
constexpr auto kSettling = 1s;
constexpr auto kStill = 1s;

QSettings settings() {
    return QSettings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck"));
}

QList<QRect> screenAreas() {
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas << screen->availableGeometry();
    return areas;
}

// The screens as they stand, the same text whenever the same screens are there.
QString screenSet() {
    QStringList screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        screens << QStringLiteral("%1x%2%3%4")
                       .arg(g.width())
                       .arg(g.height())
                       .arg(g.x() < 0 ? QString::number(g.x()) : QStringLiteral("+%1").arg(g.x()))
                       .arg(g.y() < 0 ? QString::number(g.y()) : QStringLiteral("+%1").arg(g.y()));
    }
    screens.sort();
    return screens.join(QLatin1Char('_'));
}

QString keyFor(const QString& name) {
    return QStringLiteral("Fenster/%1/%2").arg(screenSet(), name);
}

// Of the areas, the one that holds the most of the frame.
std::optional<QRect> mostOf(const QRect& frame, const QList<QRect>& areas) {
    std::optional<QRect> best;
    qint64 most = 0;
    for (const QRect& area : areas) {
        const QRect seen = frame.intersected(area);
        const qint64 size = seen.isEmpty() ? 0 : qint64(seen.width()) * seen.height();
        if (size > most) {
            most = size;
            best = area;
        }
    }
    return best;
}

}  // namespace

WindowMemory::WindowMemory(QWidget* window, const QString& name, bool compositorPlaces,
                           std::function<bool()> buttonHeld)
    : QObject(window),
      _window(window),
      _name(name),
      _compositorPlaces(compositorPlaces),
      _buttonHeld(buttonHeld ? std::move(buttonHeld) : std::function<bool()>(pointerButtonHeld)),
      _handOn(buttonHeld ? _buttonHeld : [this] { return _buttonHeld() || onTitleBar(QCursor::pos()); }) {
    if (_compositorPlaces)
        return;
    _settling.setSingleShot(true);
    _settling.setInterval(kSettling);
    _still.setSingleShot(true);
    _still.setInterval(kStill);
    connect(&_settling, &QTimer::timeout, this, [this] { handle(DragWatch::Event::settled); });
    connect(&_still, &QTimer::timeout, this, [this] {
        handle(_buttonHeld() ? DragWatch::Event::stillHeld : DragWatch::Event::stillFree);
    });
    const auto screensChanged = [this] { handle(DragWatch::Event::screensChanged); };
    connect(qGuiApp, &QGuiApplication::screenAdded, this, screensChanged);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, screensChanged);
    if (window->isVisible())
        handle(DragWatch::Event::shown);
    window->installEventFilter(this);
}

// A move the user ended just before the program ends is kept too.
WindowMemory::~WindowMemory() {
    if (moving() && !_buttonHeld())
        keep();
}

// Some window managers tell where a dragged window went only once the button is up: the
// pointer then still stands on the window's title bar.
bool WindowMemory::onTitleBar(QPoint pointer) const {
    const QRect frame = _window->frameGeometry();
    const int title = _window->geometry().top() - frame.top();
    return QRect(frame.topLeft(), QSize(frame.width(), title > 0 ? title : kTitleBand)).contains(pointer);
}

bool WindowMemory::compositorPlaces(const QString& platform, const QString& waylandDisplay) {
    // An X11 program under a Wayland compositor (XWayland) cannot rely on its moves.
    return platform.startsWith(QStringLiteral("wayland")) ||
           (platform == QStringLiteral("xcb") && !waylandDisplay.isEmpty());
}

bool WindowMemory::compositorPlacesWindows() {
    return compositorPlaces(QGuiApplication::platformName(), qEnvironmentVariable("WAYLAND_DISPLAY"));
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
    QSettings stored = settings();
    QVariant value = stored.value(keyFor(_name));
    // Kept before positions were kept for each set of screens.
    if (!value.isValid())
        value = stored.value(QStringLiteral("Fenster/") + _name);
    if (value.typeId() != QMetaType::QPoint)
        return std::nullopt;
    const QRect frame(value.toPoint(), _window->frameGeometry().size());
    if (!shows(frame, areas))
        return std::nullopt;
    return keptInside(*mostOf(frame, areas), frame.topLeft(), frame.size());
}

void WindowMemory::place(QPoint placed) {
    if (_compositorPlaces)
        return;
    handle(DragWatch::Event::placed);
    _window->move(remembered(screenAreas()).value_or(placed));
}

void WindowMemory::handle(DragWatch::Event event) {
    const DragWatch::State before = _state;
    const DragWatch::Step step = DragWatch::step(_state, event);
    _state = step.state;
    switch (step.action) {
    case DragWatch::Action::none:
        break;
    case DragWatch::Action::awaitSettled:
        _still.stop();
        _settling.start();
        break;
    case DragWatch::Action::awaitStill:
        _still.start();
        break;
    case DragWatch::Action::moveEnded:
        keep();
        break;
    }
    if (_state == DragWatch::State::resting && before != DragWatch::State::resting)
        _before = _window->pos();
}

// Kept only where the window stands wholly on one screen, and only when it moved by
// more than the rounding of one device pixel, so the value read back is the value kept.
void WindowMemory::keep() {
    const QPoint position = _window->pos();
    const QPoint moved = position - _before;
    if (std::abs(moved.x()) <= 1 && std::abs(moved.y()) <= 1)
        return;
    const QRect frame(position, _window->frameGeometry().size());
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (std::none_of(screens.begin(), screens.end(),
                     [&](const QScreen* screen) { return screen->geometry().contains(frame); }))
        return;
    settings().setValue(keyFor(_name), position);
}

bool WindowMemory::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _window) {
        switch (event->type()) {
        case QEvent::Show:
            handle(DragWatch::Event::shown);
            break;
        case QEvent::Hide:
            handle(DragWatch::Event::hidden);
            break;
        case QEvent::Move:
            if (_window->isVisible())
                handle(_handOn() ? DragWatch::Event::movedHeld : DragWatch::Event::movedFree);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
