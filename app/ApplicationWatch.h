#pragma once

#include <QObject>

#include <functional>

// What the shell hears from the application as a whole: that it is asked to quit, before
// Qt closes its windows (so the desk's close on a quit is not taken for the user's), and
// that a mouse button went up, which ends any drag. Main thread only.
class ApplicationWatch : public QObject {
public:
    ApplicationWatch(std::function<void()> quitting, std::function<void()> released);
    ~ApplicationWatch() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> _quitting;
    std::function<void()> _released;
};
