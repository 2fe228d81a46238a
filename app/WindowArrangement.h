#pragma once

#include "app/WindowMemory.h"

#include <QObject>
#include <QPointer>

class DeskSession;
class PanelWindow;
class QWidget;

// Where the program's windows open: the panel in the middle of its screen; when the
// desk opens, the two placed together so the desk never hides the panel's status
// lines and Connect Stream finds a place that hides no pad; Connect Stream there when
// it opens, and the „Stream-Verlauf“ by the same rules. A window the user has moved opens where the user put it instead. When a
// screen comes or goes, every window is placed again. Where the compositor places the
// windows, it is left to do so.
class WindowArrangement : public QObject {
public:
    explicit WindowArrangement(PanelWindow& panel,
                               bool compositorPlaces = WindowMemory::compositorPlacesWindows());

    // The panel, sized to its content, placed and shown in front.
    void presentPanel();
    // The started desk placed with the panel and shown in front, as soon as the window
    // system has framed the panel (the desk's place depends on the panel's frame); its
    // Connect Stream window is placed whenever the desk builds it.
    void presentDesk(DeskSession& desk);
    // Every window placed again, as after a screen came or went.
    void placeAgain();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool panelFramed() const;
    void showDesk();
    void placeWithDesk();
    // A window of the desk that must hide none of the pads, the status lines or the lamp.
    void placeBeside(QWidget& window, WindowMemory& memory);
    void placePanelAlone();

    PanelWindow& _panel;
    bool _compositorPlaces;
    // The panel's child.
    WindowMemory* _panelMemory;
    // Each the child of its window.
    QPointer<QWidget> _desk;
    QPointer<WindowMemory> _deskMemory;
    QPointer<QWidget> _stream;
    QPointer<WindowMemory> _streamMemory;
    QPointer<QWidget> _history;
    QPointer<WindowMemory> _historyMemory;
    bool _deskWaits = false;
};
