#include "app/Shell.h"

#include "app/PanelWindow.h"
#include "app/WindowArrangement.h"
#include "desk/DeskSession.h"
#include "discovery/InterfaceMonitor.h"
#include "dmx/PositionsFile.h"
#include "system/RealtimeRequest.h"
#include "system/SleepObserver.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString kWaiting = QStringLiteral(
    "Verbindung zur Lampe unterbrochen. Korvo Lumdeck verbindet von selbst, sobald das Interface wieder da "
    "ist.");

}  // namespace

Shell::Shell(DMXProOutput adapter, Surroundings surroundings)
    : Shell(adapter, defaultPositionsPath(), std::move(surroundings)) {}

Shell::Shell(DMXProOutput adapter, std::optional<std::filesystem::path> profileURL, Surroundings surroundings)
    : _controller(std::make_unique<Controller>(adapter, profileURL)),
      _adapter(std::move(adapter)),
      _profileURL(std::move(profileURL)),
      _surroundings(std::move(surroundings)),
      _ports(_surroundings.ports),
      _procedure(*this, BusyCheck(_surroundings.lsof)),
      _keeper([this](const std::string& node, int32_t model) { reconnect(node, model); },
              _surroundings.interfaces) {}

Shell::~Shell() = default;

void Shell::applicationDidFinishLaunching() {
    const QDir resources(_surroundings.resources);
    if (QFileInfo(resources.filePath(QStringLiteral("lumdeck"))).isDir())
        _deskProject = resources.filePath(QStringLiteral("lumdeck"));
    _window = std::make_unique<PanelWindow>(deskMode(), _controller->positions(),
                                            resources.filePath(QStringLiteral("Kurzanleitung.pdf")),
                                            PdfViewerCheck(_surroundings.xdgMime));
    _arrangement = std::make_unique<WindowArrangement>(*_window);
    wireWindow();
    _window->setKeepConnection(_keeper.keepConnection());
    refreshPorts();

    QObject::connect(&_poll, &QTimer::timeout, &_poll, [this] { update(); });
    _poll.start(150);
    _sleepObserver = std::make_unique<SleepObserver>(
        _surroundings.systemBus(), [this] { sleep(); }, [this] { woke(); });
    _monitor = std::make_unique<InterfaceMonitor>(
        [this](const InterfaceIdentity& added) { _keeper.interfaceAdded(added); },
        [this](const InterfaceIdentity& removed) { interfaceRemoved(removed); });
    askForRealtime();
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, _window.get(),
                     [this] { applicationWillTerminate(); });
    // Closing the last window quits, and quitting leaves the lamp dark.
    QApplication::setQuitOnLastWindowClosed(true);
    _arrangement->presentPanel();
    resumeLastRun();
}

void Shell::wireWindow() {
    PanelWindow* window = _window.get();
    QObject::connect(window, &PanelWindow::modelChosen, window, [this] { changedModel(); });
    QObject::connect(window, &PanelWindow::portChosen, window, [this] { selectedPort(); });
    QObject::connect(window, &PanelWindow::rescanClicked, window, [this] { refreshPorts(); });
    QObject::connect(window, &PanelWindow::connectClicked, window, [this] { connect(); });
    QObject::connect(window, &PanelWindow::lightClicked, window, [this] { light(); });
    QObject::connect(window, &PanelWindow::flashClicked, window, [this] { flash(); });
    QObject::connect(window, &PanelWindow::offClicked, window, [this] { off(); });
    QObject::connect(window, &PanelWindow::saveClicked, window, [this] { saveDefault(); });
    QObject::connect(window, &PanelWindow::keepConnectionToggled, window,
                     [this](bool on) { setKeepConnection(on); });
    // The sliders do not call update: the next poll refreshes the texts.
    QObject::connect(window, &PanelWindow::levelMoved, window,
                     [this](uint8_t value) { _controller->brightness(value); });
    QObject::connect(window, &PanelWindow::barMoved, window,
                     [this](uint8_t value, bool left) { _controller->position(value, left); });
}

void Shell::changedModel() {
    _ports.changedModel(_window->modelIndex());
    showPorts();
}

void Shell::refreshPorts() {
    _ports.refreshPorts();
    showPorts();
}

void Shell::selectedPort() {
    _ports.selectedPort(_window->portIndex());
    _connectionHint = QString::fromStdString(_ports.hint());
    update();
}

void Shell::showPorts() {
    _window->showPorts(_ports.items(), _ports.selectedIndex());
    _connectionHint = QString::fromStdString(_ports.hint());
    update();
}

std::optional<QString> Shell::selectedPath() const {
    if (const std::optional<std::string> path = _ports.selectedPath())
        return QString::fromStdString(*path);
    return std::nullopt;
}

void Shell::update() {
    Controller::Snapshot lamp = _controller->snapshot();
    if (_desk)
        carryOver(lamp.positions);
    if (_live && !lamp.connected) {
        lose();
        lamp = _controller->snapshot();
    }
    if (_desk) {
        _desk->refresh(lamp.activePad);
        _desk->showShellReadiness({lamp.connected, _keeper.keepConnection()});
    }
    _window->showState({lamp.connected, lamp.flashing,
                        _connectionHint.value_or(QString::fromStdString(lamp.status)),
                        QString::fromStdString(_controller->saveNotice())});
}

void Shell::connect() {
    if (_controller->connected())
        _keeper.endedByUser();
    _procedure.run();
}

void Shell::saveDefault() {
    _controller->savePositions();
    update();
}

void Shell::light() {
    _controller->blue();
    update();
}

void Shell::flash() {
    _controller->strobe();
    update();
}

void Shell::off() {
    _controller->off();
    update();
}

void Shell::closeConnection() {
    _live = false;
    if (_desk) {
        carryOver(_controller->positions());
        _desk->stop();
        _desk.reset();
    }
    _controller->disconnect();
}

void Shell::open(const QString& path) {
    // A held connection that comes back keeps its controller: the bars and the master
    // level stay as they were on the lamp.
    if (deskMode() && !_resuming)
        prepareController();
    _controller->connect(QFile::encodeName(path).toStdString());
    if (!_controller->connected())
        return;
    _live = true;
    if (!_resuming)
        _carried = {};
    _interface = _surroundings.interfaceAt(path.toStdString());
    _keeper.connected(_ports.selectedModel(), _interface);
    if (deskMode())
        startDesk();
}

void Shell::prepareController() {
    // Nothing of the previous connection carries over: the new controller starts
    // from the saved positions.
    _controller = std::make_unique<Controller>(_adapter, _profileURL);
    askForRealtime();
}

void Shell::askForRealtime() {
    _realtime = std::make_unique<RealtimeRequest>(_surroundings.systemBus(), _controller->outputThreadId());
}

void Shell::startDesk() {
    _desk = std::make_unique<DeskSession>(_surroundings.streamPorts, _streamHistory);
    DeskError error;
    // The desk is this shell's and drops the callback when it stops, so it never
    // calls a shell that is gone.
    const auto ended = [this] {
        _keeper.endedByUser();
        closeConnection();
    };
    if (_desk->start(_deskProject, *_controller, ended, &error)) {
        _arrangement->presentDesk(*_desk);
        if (_resuming)
            _desk->resume(_carried);
        return;
    }
    closeConnection();
    _window->alert(error.description);
}

void Shell::sleep() {
    closeConnection();
    _keeper.sleeping();
}

void Shell::woke() {
    _keeper.woke();
    showWaiting();
}

// The connection stays held: the next start takes it up again.
void Shell::applicationWillTerminate() {
    _keeper.quitting();
    closeConnection();
}

void Shell::setKeepConnection(bool on) {
    _keeper.setKeepConnection(on);
    if (!on && _connectionHint == kWaiting)
        _connectionHint.reset();
    showWaiting();
}

void Shell::carryOver(Positions bars) {
    _carried = _desk->carryOver();
    const CarryOver kept{
        _carried.stream.webhook,  _carried.stream.preview, _carried.level, bars.left, bars.right,
        _carried.stream.field + 1};
    if (kept != _kept)
        _keeper.setCarryOver(kept);
    _kept = kept;
}

void Shell::lose() {
    closeConnection();
    _keeper.lost();
    showWaiting();
}

void Shell::showWaiting() {
    if (!_live && _keeper.waiting())
        _connectionHint = kWaiting;
    update();
}

// A run that ended while connected starts again with the stream inputs it had.
void Shell::resumeLastRun() {
    if (const std::optional<CarryOver> kept = _keeper.carryOver())
        _carried.stream = {kept->webhook, kept->preview, kept->field - 1};
    _keeper.launched();
    showWaiting();
}

void Shell::reconnect(const std::string& node, int32_t model) {
    if (selectPort(node, model)) {
        _resuming = true;
        _procedure.run();
        _resuming = false;
    } else {
        _connectionHint = kWaiting;
        update();
    }
    _keeper.attemptEnded();
}

// As the user would: the model, then the node in the port pop-up.
bool Shell::selectPort(const std::string& node, int32_t model) {
    if (_ports.selectedModel() != model) {
        _window->setModelIndex(model);
        _ports.changedModel(model);
    } else {
        _ports.refreshPorts();
    }
    const std::vector<PortItem>& items = _ports.items();
    const auto item =
        std::find_if(items.begin(), items.end(), [&](const PortItem& i) { return i.path == node; });
    if (item != items.end())
        _ports.selectedPort(static_cast<int>(item - items.begin()));
    showPorts();
    return item != items.end();
}

void Shell::interfaceRemoved(const InterfaceIdentity& interface) {
    if (_live && _keeper.keepConnection() && _interface && _interface->sameInterface(interface))
        lose();
}
