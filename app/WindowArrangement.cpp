/*
 * Works out positions for the panel, the desk and the desk's two further windows, and hands each
 * to that window's WindowMemory, which prefers a remembered position and ignores the call where
 * the compositor places windows. The desk is laid out from the panel's frame, so presentDesk
 * either shows it at once or leaves that to the event filter, which waits for the panel's expose.
 * A screen coming or going leads to placeAgain through a queued call. The desk's windows are held
 * in QPointers, which turn null when a window is destroyed.
 */
#include "app/WindowArrangement.h"

#include "app/PanelWindow.h"
#include "app/WindowPlacement.h"
#include "desk/DeskSession.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace {

// Connect Stream's window before the desk has built it.
constexpr QSize kStreamContent(420, 540);

// A window without a screen yields an empty rectangle.
QRect areaOf(const QWidget& window) {
    const QScreen* screen = window.screen();
    return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

WindowArrangement::WindowArrangement(PanelWindow& panel, bool compositorPlaces)
    : _panel(panel),
      _compositorPlaces(compositorPlaces),
      _panelMemory(new WindowMemory(&panel, QStringLiteral("Hauptfenster"), compositorPlaces)) {
    if (_compositorPlaces)
        return;
    // After the screens' own signals, so every window knows its screen again.
    const auto changed = [this] { QMetaObject::invokeMethod(this, &WindowArrangement::placeAgain, Qt::QueuedConnection); };
    connect(qGuiApp, &QGuiApplication::screenAdded, this, changed);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, changed);
}

void WindowArrangement::presentPanel() {
    _panel.adjustSize();
    placePanelAlone();
    _panel.present();
}

void WindowArrangement::placePanelAlone() {
    // On an area of 1920x1040 at the origin, a 400x300 panel gets (959,519) - (199,149) =
    // (760,370).
    _panelMemory->place(areaOf(_panel).center() - _panel.rect().center());
}

void WindowArrangement::presentDesk(DeskSession& desk) {
    _desk = desk.window();
    // With the desk window as context, this connection ends when that window is destroyed.
    QObject::connect(&desk, &DeskSession::streamWindowBuilt, _desk, [this](QWidget* stream) {
        _stream = stream;
        _streamMemory = new WindowMemory(stream, QStringLiteral("ConnectStream"), _compositorPlaces);
        placeBeside(*_stream, *_streamMemory);
    });
    QObject::connect(&desk, &DeskSession::historyWindowBuilt, _desk, [this](QWidget* history) {
        _history = history;
        _historyMemory = new WindowMemory(history, QStringLiteral("StreamVerlauf"), _compositorPlaces);
        placeBeside(*_history, *_historyMemory);
    });
    _deskMemory = new WindowMemory(_desk, QStringLiteral("Pult"), _compositorPlaces);
    if (panelFramed()) {
        showDesk();
        return;
    }
    // A start that connects at once gets here before the window system has framed the
    // panel: its title bar is not known yet.
    _deskWaits = true;
    _panel.windowHandle()->installEventFilter(this);
}

// A hidden panel counts as framed, since waiting for its expose could hold the desk back
// indefinitely.
bool WindowArrangement::panelFramed() const {
    return _compositorPlaces || !_panel.isVisible() || (_panel.windowHandle() && _panel.windowHandle()->isExposed());
}

bool WindowArrangement::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && _deskWaits && panelFramed()) {
        _deskWaits = false;
        watched->removeEventFilter(this);
        // After the expose has reached the panel too.
        QMetaObject::invokeMethod(this, &WindowArrangement::showDesk, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void WindowArrangement::showDesk() {
    // The queued call may arrive after the desk window is gone.
    if (!_desk)
        return;
    placeWithDesk();
    _desk->show();
    _desk->raise();
    _desk->activateWindow();
}

void WindowArrangement::placeWithDesk() {
    // Connect Stream may not be built yet, so its place is reserved with an assumed size.
    const WindowPlaces places = placeWindows(
        areaOf(_panel), framesAround(_panel.frameGeometry().size(), frameBorder(_panel), _panel.statusLines(),
                                     *_desk, kStreamContent));
    _deskMemory->place(places.desk);
    _panelMemory->place(places.panel);
}

// Beside the desk where it stands now, which may be where the user moved it.
void WindowArrangement::placeBeside(QWidget& window, WindowMemory& memory) {
    // At the size its first show would give it.
    if (!window.testAttribute(Qt::WA_Resized))
        window.adjustSize();
    // The window exists by now, so its real size is used instead of kStreamContent.
    const WindowFrames frames = framesAround(_panel.frameGeometry().size(), frameBorder(_panel),
                                             _panel.statusLines(), *_desk, window.size());
    // A hidden panel has no status lines to keep clear, hence the empty rectangle.
    const QRect status = _panel.isVisible() ? frames.panelStatus.translated(_panel.pos()) : QRect();
    memory.place(::placeStream(areaOf(*_desk), QRect(_desk->pos(), frames.desk), frames, status));
}

void WindowArrangement::placeAgain() {
    if (_compositorPlaces)
        return;
    // While the desk still waits for the panel's frame, only the panel is placed; showDesk lays
    // out both later.
    if (!_desk || _deskWaits) {
        placePanelAlone();
        return;
    }
    placeWithDesk();
    if (_stream && _streamMemory)
        placeBeside(*_stream, *_streamMemory);
    if (_history && _historyMemory)
        placeBeside(*_history, *_historyMemory);
}
