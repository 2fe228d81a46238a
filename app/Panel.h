#pragma once

#include "app/ConnectionProcedure.h"
#include "app/PanelSurroundings.h"
#include "dmx/Controller.h"
#include "dmx/DMXProOutput.h"

#include <QString>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>

class DeskSession;
class InfoPopup;
class QComboBox;
class QLabel;
class QMainWindow;
class QPushButton;
class QSlider;
class QToolButton;
class QVBoxLayout;
class QWidget;
class RealtimeRequest;
class SleepObserver;

// The connection panel and the application around it: it owns the light controller,
// builds the window and its menus, polls the controller every 0.15 s to show its
// state, forwards the panel's commands, and leaves the lamp dark on sleep and quit.
// Without the desk graphics project the panel itself carries sliders and commands.
class Panel {
public:
    explicit Panel(DMXProOutput adapter, PanelSurroundings surroundings = {});
    Panel(DMXProOutput adapter, std::optional<std::filesystem::path> profileURL,
          PanelSurroundings surroundings = {});
    ~Panel();

    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    void changedModel();
    void refreshPorts();
    void selectedPort();
    void openGuide();
    void showInfo(QWidget* sender);
    void applicationDidFinishLaunching();
    void update();
    void connect();
    void adjust(QSlider* sender);
    void saveDefault();
    void light();
    void flash();
    void off();
    void stopDesk();
    // Desk mode's two steps of connecting: a fresh controller before the port opens,
    // the desk once the lamp is connected.
    void prepareController();
    void startDesk();
    void sleep();
    void applicationWillTerminate();

    // What the connection procedure works with.
    Controller& controller() { return *_controller; }
    bool deskMode() const { return _deskProject.has_value(); }
    std::optional<QString> selectedPath() const;
    void setConnectionHint(std::optional<QString> hint) { _connectionHint = std::move(hint); }

    QMainWindow* window() const { return _window.get(); }
    DeskSession* desk() const { return _desk.get(); }

private:
    void showPorts();
    void showPortHint();
    QPushButton* button(const QString& title, void (Panel::*action)());
    void row(const QList<QWidget*>& views);
    QSlider* slider(const QString& title, int initial);
    void buildMenu();
    void placeInfoButton(QWidget* content);
    void askForRealtime();

    std::unique_ptr<Controller> _controller;
    // Made anew with every controller, so a late answer never reaches a thread that is gone.
    std::unique_ptr<RealtimeRequest> _realtime;
    DMXProOutput _adapter;
    std::optional<QString> _connectionHint;
    std::unique_ptr<QMainWindow> _window;
    QComboBox* _port = nullptr;
    QComboBox* _model = nullptr;
    QPushButton* _connect = nullptr;
    QPushButton* _rescan = nullptr;
    QPushButton* _blue = nullptr;
    QPushButton* _flash = nullptr;
    QPushButton* _off = nullptr;
    QSlider* _left = nullptr;
    QSlider* _right = nullptr;
    QSlider* _level = nullptr;
    std::map<QSlider*, QLabel*> _readouts;
    std::optional<std::filesystem::path> _profileURL;
    QLabel* _saveStatus = nullptr;
    QLabel* _status = nullptr;
    QVBoxLayout* _stack = nullptr;
    std::optional<QString> _deskProject;
    // Holds the controller by reference: stopDesk ends it before the controller is
    // disconnected or replaced.
    std::unique_ptr<DeskSession> _desk;
    InfoPopup* _info = nullptr;

    PanelSurroundings _surroundings;
    PortList _ports;
    ConnectionProcedure _procedure;
    std::unique_ptr<SleepObserver> _sleepObserver;
    // Lets the desk's callback hold the panel weakly; it expires first as the panel goes.
    std::shared_ptr<Panel> _lifetime{this, [](Panel*) {}};
};
