/*
 * Answers a port listing straight from the command line; otherwise sets the program's names, has
 * an oversized settings file trimmed, launches the shell and runs Qt's event loop until the
 * program quits.
 */
#include "app/OversizedSettings.h"
#include "app/Shell.h"
#include "discovery/ListCommand.h"
#include "dmx/DMXProOutput.h"
#include "system/QuitSignals.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

int main(int argc, char** argv) {
    // Stands before QApplication, which ends the program when it can open no display, so the
    // listing also works in a plain terminal.
    if (isListCommand(argc, argv))
        return listPorts();

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvo Lumdeck"));
    QApplication::setOrganizationName(QStringLiteral("Korvo"));
    QApplication::setApplicationVersion(QStringLiteral(LUMDECK_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("korvo-lumdeck"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("korvo-lumdeck")));

    const QuitSignals quitSignals;
    // Before the shell's first QSettings reads the file.
    const std::optional<QString> file = settingsFile();
    const std::optional<QString> trimmed = file ? trimOversizedSettings(*file) : std::nullopt;
    Shell shell(dmxProOutput);
    shell.applicationDidFinishLaunching();
    // Beside the panel, not in its way: the lamp can be connected while it is open.
    if (trimmed) {
        auto* notice = new QMessageBox(QMessageBox::Warning, QStringLiteral("Korvo Lumdeck"), *trimmed);
        notice->setAttribute(Qt::WA_DeleteOnClose);
        notice->setWindowModality(Qt::NonModal);
        // An open notice does not keep the program running: Qt still quits once the last other
        // window is closed.
        notice->setAttribute(Qt::WA_QuitOnClose, false);
        notice->show();
    }
    QApplication::exec();
    return 0;
}
