#pragma once

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>

// The open connections of one owner. A connection lives exactly while it is a member:
// every late event of one that has ended finds it missing and does nothing, so ending
// may be tried from several places. A member may carry a deadline; one timer serves
// them all, so an ended connection leaves no timer, handler or buffer behind.
template <typename Connection>
class ConnectionSet {
public:
    explicit ConnectionSet(QObject* owner) : _owner(owner) {
        _timer.setSingleShot(true);
        _timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&_timer, &QTimer::timeout, owner, [this] { endExpired(); });
    }

    ConnectionSet(const ConnectionSet&) = delete;
    ConnectionSet& operator=(const ConnectionSet&) = delete;

    qsizetype size() const { return _members.size(); }
    bool contains(Connection* connection) const { return _members.contains(connection); }
    QList<Connection*> members() const { return _members.keys(); }

    // A member whose deadline has passed ends here, even when its timer has not come yet
    // because the event loop is busy.
    bool alive(Connection* connection) {
        const auto member = _members.constFind(connection);
        if (member == _members.constEnd())
            return false;
        if (!member->hasExpired())
            return true;
        end(connection);
        return false;
    }

    void insert(Connection* connection, QDeadlineTimer deadline = QDeadlineTimer::Forever) {
        _members.insert(connection, deadline);
        if (!deadline.isForever() && (!_timer.isActive() || deadline < _armed))
            arm(deadline);
    }

    // Leaves the set without ending, for another owner or set; answers its deadline.
    QDeadlineTimer take(Connection* connection) {
        const QDeadlineTimer deadline = _members.take(connection);
        if (_members.isEmpty())
            _timer.stop();
        return deadline;
    }

    // Ending one that is no member does nothing.
    void end(Connection* connection) {
        if (!_members.remove(connection))
            return;
        connection->disconnect(_owner);
        connection->abort();
        connection->deleteLater();
        if (_members.isEmpty())
            _timer.stop();
    }

    void endAll() {
        for (Connection* connection : members())
            end(connection);
    }

    // The member whose deadline comes first; none in an empty set.
    Connection* first() const {
        Connection* first = nullptr;
        QDeadlineTimer earliest = QDeadlineTimer::Forever;
        for (auto member = _members.constBegin(); member != _members.constEnd(); ++member) {
            if (!first || member.value() < earliest) {
                first = member.key();
                earliest = member.value();
            }
        }
        return first;
    }

private:
    void arm(QDeadlineTimer deadline) {
        _armed = deadline;
        _timer.start(std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));
    }

    // The timer may come for a member that has ended meanwhile; it then only re-arms.
    void endExpired() {
        QList<Connection*> expired;
        for (auto member = _members.constBegin(); member != _members.constEnd(); ++member)
            if (member.value().hasExpired())
                expired.append(member.key());
        for (Connection* connection : expired)
            end(connection);
        Connection* next = first();
        if (next && !_members.value(next).isForever())
            arm(_members.value(next));
    }

    QObject* const _owner;
    QHash<Connection*, QDeadlineTimer> _members;
    QTimer _timer;
    QDeadlineTimer _armed;
};
