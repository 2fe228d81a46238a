#include "app/Shell.h"

#include "app/PanelWindow.h"
#include "desk/DeskSession.h"
#include "dmx/PositionsFile.h"
#include "system/RealtimeRequest.h"
#include "system/SleepObserver.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

Shell::Shell(DMXProOutput adapter, Surroundings surroundings)
    : Shell(adapter, defaultPositionsPath(), std::move(surroundings)) {}

Shell::Shell(DMXProOutput adapter, std::optional<std::filesystem::path> profileURL, Surroundings surroundings)
    : _controller(std::make_unique<Controller>(adapter, profileURL)),
      _adapter(std::move(adapter)),
      _profileURL(std::move(profileURL)),
      _surroundings(std::move(surroundings)),
      _ports(_surroundings.ports),
      _procedure(*this, BusyCheck(_surroundings.lsof)) {}

Shell::~Shell() = default;

void Shell::applicationDidFinishLaunching() {
    const QDir resources(_surroundings.resources);
    if (QFileInfo(resources.filePath(QStringLiteral("lumdeck"))).isDir())
        _deskProject = resources.filePath(QStringLiteral("lumdeck"));
    _window = std::make_unique<PanelWindow>(deskMode(), _controller->positions(),
                                            resources.filePath(QStringLiteral("Kurzanleitung.pdf")));
    wireWindow();
    refreshPorts();

    QObject::connect(&_poll, &QTimer::timeout, &_poll, [this] { update(); });
    _poll.start(150);
    _sleepObserver = std::make_unique<SleepObserver>(_surroundings.systemBus(), [this] { sleep(); });
    askForRealtime();
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, _window.get(),
                     [this] { applicationWillTerminate(); });
    // Closing the last window quits, and quitting leaves the lamp dark.
    QApplication::setQuitOnLastWindowClosed(true);
    _window->present();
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
    const Controller::Snapshot lamp = _controller->snapshot();
    // Closing a desk whose lamp is gone changes nothing the snapshot holds.
    if (_desk && !lamp.connected)
        closeConnection();
    if (_desk)
        _desk->refresh(lamp.activePad);
    _window->showState({lamp.connected, lamp.flashing,
                        _connectionHint.value_or(QString::fromStdString(lamp.status)),
                        QString::fromStdString(_controller->saveNotice())});
}

void Shell::connect() {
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
    if (_desk) {
        _desk->stop();
        _desk.reset();
    }
    _controller->disconnect();
}

bool Shell::connected() {
    return _controller->connected();
}

void Shell::open(const QString& path) {
    if (deskMode())
        prepareController();
    _controller->connect(QFile::encodeName(path).toStdString());
    if (deskMode() && _controller->connected())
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
    _desk = std::make_unique<DeskSession>();
    DeskError error;
    // The desk is this shell's and drops the callback when it stops, so it never
    // calls a shell that is gone.
    if (_desk->start(
            _deskProject, *_controller, [this] { closeConnection(); }, &error)) {
        QWidget* window = _desk->window();
        window->show();
        window->raise();
        window->activateWindow();
        return;
    }
    closeConnection();
    _window->alert(error.description);
}

void Shell::sleep() {
    closeConnection();
}

void Shell::applicationWillTerminate() {
    closeConnection();
}
