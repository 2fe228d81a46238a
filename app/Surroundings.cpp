/*
 * Derives the resource folder from the executable's own location, so it needs a QCoreApplication
 * to exist first.
 */
#include "app/Surroundings.h"

#include <QCoreApplication>
#include <QDir>

QString resourceFolder() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../share/korvo-lumdeck"));
}
