#include "app/ApplicationWatch.h"

#include <QCoreApplication>
#include <QEvent>

ApplicationWatch::ApplicationWatch(std::function<void()> quitting, std::function<void()> released)
    : _quitting(std::move(quitting)), _released(std::move(released)) {
    QCoreApplication::instance()->installEventFilter(this);
}

ApplicationWatch::~ApplicationWatch() {
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool ApplicationWatch::eventFilter(QObject* watched, QEvent* event) {
    // Qt's quit, from the menu, Ctrl+Q, a signal or a log-out, is one Quit event to the
    // application, which then closes every window.
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance())
        _quitting();
    else if (event->type() == QEvent::MouseButtonRelease)
        _released();
    return false;
}
