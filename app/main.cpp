#include "app/Shell.h"
#include "discovery/ListCommand.h"
#include "dmx/DMXProOutput.h"
#include "system/QuitSignals.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
    if (isListCommand(argc, argv))
        return listPorts();

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvo Lumdeck"));
    QApplication::setOrganizationName(QStringLiteral("Korvo"));
    QApplication::setApplicationVersion(QStringLiteral(LUMDECK_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("korvo-lumdeck"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("korvo-lumdeck")));

    const QuitSignals quitSignals;
    Shell shell(dmxProOutput);
    shell.applicationDidFinishLaunching();
    QApplication::exec();
    return 0;
}
