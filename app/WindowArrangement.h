#pragma once

#include "app/WindowMemory.h"

class DeskSession;
class PanelWindow;
class QWidget;

// Where the program's windows open: the panel in the middle of its screen; when the
// desk opens, the two side by side or stacked so the panel's status lines stay in view;
// Connect Stream beside the desk, never over its pads. A window the user has moved
// opens where the user put it instead, and the program moves it no more. Where the
// compositor places the windows, it is left to do so.
class WindowArrangement {
public:
    explicit WindowArrangement(PanelWindow& panel,
                               bool compositorPlaces = WindowMemory::compositorPlacesWindows());

    // The panel, sized to its content, placed and shown in front.
    void presentPanel();
    // The started desk placed with the panel and shown in front; its Connect Stream
    // window is placed whenever the desk builds it.
    void presentDesk(DeskSession& desk);

private:
    void placeStream(const QWidget& desk, QWidget& stream);

    PanelWindow& _panel;
    bool _compositorPlaces;
    // The panel's child.
    WindowMemory* _panelMemory;
};
