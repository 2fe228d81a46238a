#include "app/WindowArrangement.h"

#include "app/PanelWindow.h"
#include "app/WindowPlacement.h"
#include "desk/DeskSession.h"

#include <QScreen>

namespace {

// Connect Stream's window before the desk has built it.
constexpr QSize kStreamContent(420, 540);

QRect areaOf(const QWidget& window) {
    const QScreen* screen = window.screen();
    return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

WindowArrangement::WindowArrangement(PanelWindow& panel, bool compositorPlaces)
    : _panel(panel),
      _compositorPlaces(compositorPlaces),
      _panelMemory(new WindowMemory(&panel, QStringLiteral("Hauptfenster"), compositorPlaces)) {}

void WindowArrangement::presentPanel() {
    _panel.adjustSize();
    _panelMemory->place(areaOf(_panel).center() - _panel.rect().center());
    _panel.present();
}

void WindowArrangement::presentDesk(DeskSession& desk) {
    QWidget* window = desk.window();
    QObject::connect(&desk, &DeskSession::streamWindowBuilt, window,
                     [this, window](QWidget* stream) { placeStream(*window, *stream); });
    const WindowPlaces places = placeWindows(
        areaOf(_panel), framesAround(_panel, _panel.statusLines(), window->size(), kStreamContent));
    (new WindowMemory(window, QStringLiteral("Pult"), _compositorPlaces))->place(places.desk);
    _panelMemory->place(places.panel);
    window->show();
    window->raise();
    window->activateWindow();
}

// Beside the desk where it stands now, which may be where the user moved it.
void WindowArrangement::placeStream(const QWidget& desk, QWidget& stream) {
    const WindowFrames frames = framesAround(_panel, _panel.statusLines(), desk.size(), stream.size());
    const QRect status = _panel.isVisible() ? frames.panelStatus.translated(_panel.pos()) : QRect();
    const QPoint place = ::placeStream(areaOf(desk), QRect(desk.pos(), frames.desk), frames.deskContent,
                                       frames.stream, status);
    (new WindowMemory(&stream, QStringLiteral("ConnectStream"), _compositorPlaces))->place(place);
}
