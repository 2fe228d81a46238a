#pragma once

#include <QList>
#include <QString>

class QWidget;

// Saves what the widget shows as <name>.png in $LUMDECK_SCREENSHOT_DIR, or else in
// "screenshots" under the working directory (the module's build folder under ctest),
// to be looked at.
void saveScreenshot(QWidget* widget, const QString& name);
// The part of the screen that holds these windows, as they stand together.
void saveScreenScreenshot(const QList<QWidget*>& windows, const QString& name);
// The whole of the primary screen, on a platform that can grab it (not the offscreen one).
void saveWholeScreenScreenshot(const QString& name);
