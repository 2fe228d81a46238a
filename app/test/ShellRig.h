#pragma once

#include "app/PanelWindow.h"
#include "app/Shell.h"

#include "system/test/FakeLsof.h"

#include "testing/QStringPrinter.h"
#include "testing/Screenshot.h"
#include "testing/TestLamp.h"

#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// The shell and its panel window on the test lamp, with everything outside the program faked: the ports
// that discovery reports, lsof, the resource folder and the system bus.
class ShellRig {
public:
    ShellRig();
    ~ShellRig();

    // The ports discovery reports from now on, for either model.
    PortMap attached;
    // How many times the panel scanned the ports.
    int scans = 0;
    TestLamp lamp;
    std::unique_ptr<FakeLsof> lsof = std::make_unique<FakeLsof>(QStringLiteral("exit 1"));
    QString lsofPath;
    std::optional<QString> systemBusAddress;
    // The system's discovery in place of `attached`, for the tests under umockdev.
    bool realDiscovery = false;
    // With real discovery: no unit's identity can be read, as when its node is gone again.
    bool unreadableUnits = false;
    StreamPorts streamPorts;
    // An xdg-mime of the rig's own, whatever the machine has: it names a PDF program
    // until told otherwise.
    QString xdgMime;

    QString resources() const;
    // What the rig's xdg-mime answers for PDF files: a desktop file, or nothing at all.
    void registerPdfProgram(const QByteArray& desktopFile) const;
    std::filesystem::path profile() const;
    // The lamp, reported as a port of kind 2 under its own path.
    void attachLamp();
    // The desk images built in `built`, copied into the resource folder: desk mode.
    void installDesk(const QString& built) const;

    Shell& launch();
    Shell& shell() { return *_shell; }

    template <typename Widget>
    Widget* control(const char* name) const {
        return _shell->window()->findChild<Widget*>(QString::fromLatin1(name));
    }
    QPushButton* button(const char* name) const { return control<QPushButton>(name); }
    QSlider* slider(const char* name) const { return control<QSlider>(name); }
    QComboBox* combo(const char* name) const { return control<QComboBox>(name); }
    QString status() const { return control<QLabel>("status")->text(); }
    QString readout(const char* slider) const;
    QStringList portItems() const;

    // Connects through the connect button; true once the lamp has its first frame.
    bool connect();
    // Waits for the output to stop and answers whether its last frame was the dark
    // command: channels 6 to 15 at 0, the bars at their settings.
    ::testing::AssertionResult endedDark(uint8_t left, uint8_t right) const;

private:
    QTemporaryDir _home;
    QString _busName;
    std::unique_ptr<Shell> _shell;
};

// What a modal alert said; it is dismissed as soon as it shows.
struct Alert {
    QString text;
    QString informativeText;
};

std::optional<Alert> alertDuring(const std::function<void()>& action);

// Where a widget stands on the screen.
QRect onScreen(const QWidget* widget);
// The desk's Connect Stream window once its key is clicked; none when it does not show.
QWidget* openConnectStream(QWidget* desk);
