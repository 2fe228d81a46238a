/*
 * Builds a Shell on faked surroundings and works its window as a user would. Tests set the public
 * fields first, then call launch(), which hands them to the shell as values or callbacks; the
 * helpers that touch the window need that launch behind them. The free functions at the end deal
 * with alerts, screen positions and the Connect Stream window.
 */
#include "app/test/ShellRig.h"

#include "dmx/DMXProOutput.h"

#include "testing/Wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Numbers the bus connections: Qt returns the existing connection when a name is used twice, which
// could tie one rig to another's bus.
int rigs = 0;

}  // namespace

ShellRig::ShellRig() : lsofPath(lsof->path()), _busName(QStringLiteral("lumdeck-test-bus-%1").arg(++rigs)) {
    QDir(_home.path()).mkpath(QStringLiteral("resources"));
    xdgMime = _home.filePath(QStringLiteral("xdg-mime"));
    registerPdfProgram("org.example.PdfViewer.desktop");
}

ShellRig::~ShellRig() {
    // The shell goes first, while the connection it uses is still open. Qt keeps a named
    // connection until it is disconnected by that name.
    _shell.reset();
    QDBusConnection::disconnectFromBus(_busName);
}

QString ShellRig::resources() const {
    return _home.filePath(QStringLiteral("resources"));
}

void ShellRig::registerPdfProgram(const QByteArray& desktopFile) const {
    QFile tool(xdgMime);
    EXPECT_TRUE(tool.open(QIODevice::WriteOnly));
    // The script answers this one query and fails on any other. The name lands between single
    // quotes, so it must not contain one.
    tool.write("#!/bin/sh\n[ \"$*\" = \"query default application/pdf\" ] || exit 1\necho '" + desktopFile +
               "'\n");
    tool.close();
    tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

std::filesystem::path ShellRig::profile() const {
    return std::filesystem::path(_home.path().toStdString()) / "MiniSpider FX" / "Defaultposition.plist";
}

void ShellRig::attachLamp() {
    attached = {{lamp.path(), 2}};
}

void ShellRig::installDesk(const QString& built) const {
    const QDir images(built);
    const QDir desk(QDir(resources()).filePath(QStringLiteral("lumdeck")));
    desk.mkpath(QStringLiteral("."));
    // QFile::copy does not overwrite, so installing the same images twice in one rig fails here.
    for (const QString& file : images.entryList(QDir::Files))
        EXPECT_TRUE(QFile::copy(images.filePath(file), desk.filePath(file))) << file.toStdString();
}

Shell& ShellRig::launch() {
    Surroundings surroundings;
    // Reads the rig's fields at every scan, so a test can change `attached` after the launch. The
    // paths, the stream ports and the bus address are taken once, below, and must be set before.
    surroundings.ports = [this](int32_t model) {
        ++scans;
        return realDiscovery ? ports(model) : attached;
    };
    surroundings.interfaceAt = [this](std::string_view path) {
        return unreadableUnits ? std::nullopt : interfaceAt(path);
    };
    surroundings.streamPorts = streamPorts;
    surroundings.lsof = lsofPath;
    surroundings.xdgMime = xdgMime;
    surroundings.resources = resources();
    surroundings.systemBus = [address = systemBusAddress, name = _busName] {
        return QDBusConnection::connectToBus(address.value_or(QStringLiteral("unix:path=/nonexistent")),
                                             name);
    };
    _shell = std::make_unique<Shell>(dmxProOutput, profile(), std::move(surroundings));
    _shell->applicationDidFinishLaunching();
    return *_shell;
}

QString ShellRig::readout(const char* name) const {
    // `this->` is needed because the local variable hides the method of the same name.
    QSlider* slider = this->slider(name);
    for (auto* row : _shell->window()->findChildren<QHBoxLayout*>()) {
        const int index = row->indexOf(slider);
        if (index >= 0)
            return qobject_cast<QLabel*>(row->itemAt(index + 1)->widget())->text();
    }
    return {};
}

QStringList ShellRig::portItems() const {
    QStringList items;
    QComboBox* port = combo("port");
    for (int i = 0; i < port->count(); ++i)
        items << port->itemText(i);
    return items;
}

bool ShellRig::connect() {
    // Counted before the click, so a frame that arrives at once is not missed.
    const size_t before = lamp.frameCount();
    QTest::mouseClick(button("connect"), Qt::LeftButton);
    if (!lamp.waitForFrame(before).has_value() || !_shell->controller().connected())
        return false;
    // In desk mode the desk shows once the window system has framed the panel.
    return waitUntil([this] { return !_shell->desk() || _shell->desk()->window()->isVisible(); });
}

::testing::AssertionResult ShellRig::endedDark(uint8_t left, uint8_t right) const {
    // Only a frame followed by silence is known to be the last one.
    const auto last = lamp.waitForSilence(300ms);
    if (!last)
        return ::testing::AssertionFailure() << "the output never went quiet";
    for (int channel = 6; channel <= 15; ++channel)
        if (last->channel(channel) != 0)
            return ::testing::AssertionFailure()
                   << "channel " << channel << " is " << int(last->channel(channel));
    // Channels 1 and 3 carry the left and right bar: endedDark(96, 136) wants 96 and 136 there.
    if (last->channel(1) != left || last->channel(3) != right)
        return ::testing::AssertionFailure()
               << "bars at " << int(last->channel(1)) << " / " << int(last->channel(3));
    return ::testing::AssertionSuccess();
}

// A modal alert blocks `action` in an event loop of its own, and the timer still fires in that
// loop, reads the box and closes it. With several alerts the last one is returned; with none,
// nothing.
std::optional<Alert> alertDuring(const std::function<void()>& action) {
    std::optional<Alert> alert;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            alert = Alert{box->text(), box->informativeText()};
            box->accept();
        }
    });
    watcher.start(10);
    action();
    return alert;
}

QRect onScreen(const QWidget* widget) {
    return {widget->mapToGlobal(QPoint(0, 0)), widget->size()};
}

QWidget* openConnectStream(QWidget* desk) {
    for (QAbstractButton* key : desk->findChildren<QAbstractButton*>())
        if (key->text() == QStringLiteral("Connect Stream"))
            QTest::mouseClick(key, Qt::LeftButton);
    // Looks once, without waiting, so the window must be visible as soon as the click returns.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle() == QStringLiteral("Connect Stream"))
            return top;
    return nullptr;
}
