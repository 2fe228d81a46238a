/*
 * Finds the resources from the executable's own folder: /usr/bin leads to
 * /usr/share/korvo-lumdeck.
 */
#include "app/PanelSurroundings.h"

#include <QCoreApplication>
#include <QDir>

QString resourceFolder() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../share/korvo-lumdeck"));
}
