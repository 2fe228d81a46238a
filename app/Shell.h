#pragma once

#include "app/ApplicationWatch.h"
#include "app/CarryOver.h"
#include "app/ConnectionKeeper.h"
#include "app/ConnectionProcedure.h"
#include "app/ConnectionSteps.h"
#include "app/Surroundings.h"
#include "desk/DeskSession.h"
#include "dmx/Controller.h"
#include "dmx/DMXProOutput.h"

#include <QString>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <optional>

class InterfaceMonitor;
class PanelWindow;
class RealtimeRequest;
class SleepObserver;
class WindowArrangement;

// The program's lifetime around the lamp: it owns the light controller, the panel window,
// the open desk, the poll, the sleep observer and the real-time request; it runs the
// connection procedure and forwards the panel's commands, and it leaves the lamp dark on
// sleep and quit. The connection's life is ConnectionLife's, carried out by the keeper:
// the shell tells it what the user, the system and the lamp did, and lends it its hands
// (the procedure, closing, the status line). With „Verbindung halten“ on a lost
// connection comes back with the state the desk had. Lives on the main thread.
class Shell : private ConnectionSteps {
public:
    explicit Shell(DMXProOutput adapter, Surroundings surroundings = {});
    Shell(DMXProOutput adapter, std::optional<std::filesystem::path> profileURL,
          Surroundings surroundings = {});
    ~Shell();

    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    void applicationDidFinishLaunching();

    void changedModel();
    void refreshPorts() override;
    void selectedPort();
    // The poll: ends a desk whose lamp is gone, refreshes the desk, shows the state.
    void update() override;
    void connect();
    void saveDefault();
    void light();
    void flash();
    void off();
    // Closes the desk, when one is open, and disconnects the lamp, dark.
    void closeConnection() override;
    void sleep();
    void woke();
    // The program quits: the lamp dark, a held connection kept for the next start.
    void applicationWillTerminate();
    void setKeepConnection(bool on);
    // Desk mode's first step of connecting: a fresh controller before the port opens.
    void prepareController();

    // Decided at launch: whether the resources hold the desk graphics project.
    bool deskMode() const { return _deskProject.has_value(); }
    Controller& controller() { return *_controller; }
    PanelWindow* window() const { return _window.get(); }
    DeskSession* desk() const { return _desk.get(); }

private:
    bool connected() override { return _controller->connected(); }
    std::optional<QString> selectedPath() const override;
    void setConnectionHint(std::optional<QString> hint) override { _connectionHint = std::move(hint); }
    void open(const QString& path) override;

    void wireWindow();
    void showPorts();
    // Desk mode's second step of connecting: the desk once the lamp is connected.
    void startDesk();
    void askForRealtime();

    ConnectionKeeper::Hands hands();
    // Takes in what the open desk shows, with the bars as on the lamp, for the next desk
    // and the next start.
    void carryOver(Positions bars);
    void show(ConnectionKeeper::Notice notice);
    // A run that ended while holding its connection starts with the desk as it was.
    void resumeLastRun();
    // The user's connection procedure, and the keeper's own on `node`.
    ConnectionKeeper::Outcome runProcedure();
    ConnectionKeeper::Outcome reconnect(const std::string& node, int32_t model);
    ConnectionKeeper::Outcome outcome() const;
    bool selectPort(const std::string& node, int32_t model);

    std::unique_ptr<Controller> _controller;
    // Made anew with every controller, so a late answer never reaches a thread that is gone.
    std::unique_ptr<RealtimeRequest> _realtime;
    DMXProOutput _adapter;
    std::optional<QString> _connectionHint;
    std::optional<std::filesystem::path> _profileURL;
    std::optional<QString> _deskProject;
    Surroundings _surroundings;
    PortList _ports;
    ConnectionProcedure _procedure;
    std::unique_ptr<PanelWindow> _window;
    std::unique_ptr<WindowArrangement> _arrangement;
    // What came in on the stream inputs, kept from one desk to the next for the whole run.
    const std::shared_ptr<StreamHistory> _streamHistory = std::make_shared<StreamHistory>();
    // Holds the controller by reference and calls back into this shell; it goes before
    // either, and closeConnection ends it before the controller is disconnected or replaced.
    std::unique_ptr<DeskSession> _desk;
    std::unique_ptr<SleepObserver> _sleepObserver;
    QTimer _poll;
    ConnectionKeeper _keeper;
    std::unique_ptr<InterfaceMonitor> _monitor;
    std::unique_ptr<ApplicationWatch> _watch;
    // What the next desk of a held connection takes up, as the open desk last showed it.
    DeskCarryOver _carried;
    CarryOver _kept;
    // The bars of the last run, for the lamp once its held connection is taken up again.
    std::optional<Positions> _barsOfLastRun;
    // The port the procedure opened last.
    std::string _opened;
    // The keeper's own attempt runs: the controller and the desk's state carry over.
    bool _resuming = false;
};
