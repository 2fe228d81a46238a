#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

// The open connections of one run of a stream input. A connection is alive exactly while
// it is a member: every late event of one that has ended finds it missing and does
// nothing, so ending may be tried from several places. Members are ended from the main
// thread, each on its own strand, and endAll returns only once every connection object
// of the run is gone, so no handler of theirs runs afterwards.
//
// When every place is taken, a member that is of no use to anybody yet gives way to a
// newcomer: a local program that opens connections and sends nothing must not lock out
// the stream tool.
//
// `Connection` has `void end()`, which closes it on its strand and leaves the set.
template <typename Connection>
class ConnectionSet {
public:
    using Clock = std::chrono::steady_clock;
    // Held by each connection object until it is destroyed; counts the objects alive.
    using Life = std::shared_ptr<void>;

    // How readily a member gives way to a newcomer, the most ready first.
    enum class Standing {
        Waiting,     // its request, or its upgrade, is not complete yet
        Unanswered,  // owes the answer to a ping
        Settled,     // never gives way
    };

    Life life() {
        _living->fetch_add(1);
        return Life(nullptr, [living = _living](void*) {
            if (living->fetch_sub(1) == 1)
                living->notify_all();
        });
    }

    // A new member is Waiting from now.
    void insert(std::shared_ptr<Connection> connection) {
        const std::lock_guard lock(_mutex);
        const Connection* key = connection.get();
        const Clock::time_point now = Clock::now();
        _members.emplace(key, Member{std::move(connection), Standing::Waiting, now, now, false});
    }

    // From the member's strand. False once it has been asked to give way or has left:
    // it must then not act on what it has received, since it is being closed.
    bool stand(const Connection* connection, Standing standing) {
        const std::lock_guard lock(_mutex);
        const auto member = _members.find(connection);
        if (member == _members.end() || member->second.givingWay)
            return false;
        if (member->second.standing != standing) {
            member->second.standing = standing;
            member->second.since = Clock::now();
        }
        return true;
    }

    // Ends the member most ready to give way, Waiting before Unanswered, the longest
    // first, once it has stood so for at least `after`: the time spares a caller whose
    // request is on its way. Whether it ended one.
    bool giveWay(Clock::duration after) {
        std::shared_ptr<Connection> leaving;
        {
            const std::lock_guard lock(_mutex);
            Member* chosen = nullptr;
            for (auto& [key, member] : _members) {
                if (member.givingWay || member.standing == Standing::Settled)
                    continue;
                if (!chosen || member.standing < chosen->standing ||
                    (member.standing == chosen->standing && member.since < chosen->since))
                    chosen = &member;
            }
            if (!chosen || Clock::now() - chosen->since < after)
                return false;
            chosen->givingWay = true;
            leaving = chosen->connection;
        }
        leaving->end();
        return true;
    }

    // Ends every member accepted before `cutoff`. When the earliest of the others was
    // accepted, if there are others.
    std::optional<Clock::time_point> endAcceptedBefore(Clock::time_point cutoff) {
        std::vector<std::shared_ptr<Connection>> ending;
        std::optional<Clock::time_point> earliest;
        {
            const std::lock_guard lock(_mutex);
            for (const auto& [key, member] : _members) {
                if (member.accepted < cutoff)
                    ending.push_back(member.connection);
                else if (!earliest || member.accepted < *earliest)
                    earliest = member.accepted;
            }
        }
        for (const auto& connection : ending)
            connection->end();
        return earliest;
    }

    // Whether it was a member.
    bool remove(const Connection* connection) {
        std::shared_ptr<Connection> removed;
        const std::lock_guard lock(_mutex);
        const auto member = _members.find(connection);
        if (member == _members.end())
            return false;
        // Destroyed outside the lock, once the caller's own reference goes.
        removed = std::move(member->second.connection);
        _members.erase(member);
        return true;
    }

    std::size_t size() const {
        const std::lock_guard lock(_mutex);
        return _members.size();
    }

    // How many connection objects of this set exist, members or not.
    int living() const { return _living->load(); }

    // From the main thread only.
    void endAll() {
        std::vector<std::shared_ptr<Connection>> members;
        {
            const std::lock_guard lock(_mutex);
            for (const auto& [key, member] : _members)
                members.push_back(member.connection);
        }
        for (const auto& connection : members)
            connection->end();
        members.clear();
        for (int living = _living->load(); living != 0; living = _living->load())
            _living->wait(living);
    }

private:
    struct Member {
        std::shared_ptr<Connection> connection;
        Standing standing;
        Clock::time_point since;
        Clock::time_point accepted;
        bool givingWay;
    };

    mutable std::mutex _mutex;
    std::unordered_map<const Connection*, Member> _members;
    const std::shared_ptr<std::atomic<int>> _living = std::make_shared<std::atomic<int>>(0);
};
