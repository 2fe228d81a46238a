#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

// The open connections of one run of a stream input. A connection is alive exactly while
// it is a member: every late event of one that has ended finds it missing and does
// nothing, so ending may be tried from several places. Members are ended from the main
// thread, each on its own strand, and endAll returns only once every connection object
// of the run is gone, so no handler of theirs runs afterwards.
//
// `Connection` has `void end()`, which closes it on its strand and leaves the set.
template <typename Connection>
class ConnectionSet {
public:
    // Held by each connection object until it is destroyed; counts the objects alive.
    using Life = std::shared_ptr<void>;

    Life life() {
        _living->fetch_add(1);
        return Life(nullptr, [living = _living](void*) {
            if (living->fetch_sub(1) == 1)
                living->notify_all();
        });
    }

    void insert(std::shared_ptr<Connection> connection) {
        const std::lock_guard lock(_mutex);
        const Connection* key = connection.get();
        _members.emplace(key, std::move(connection));
    }

    // Whether it was a member.
    bool remove(const Connection* connection) {
        std::shared_ptr<Connection> removed;
        const std::lock_guard lock(_mutex);
        const auto member = _members.find(connection);
        if (member == _members.end())
            return false;
        // Destroyed outside the lock, once the caller's own reference goes.
        removed = std::move(member->second);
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
            for (const auto& [key, connection] : _members)
                members.push_back(connection);
        }
        for (const auto& connection : members)
            connection->end();
        members.clear();
        for (int living = _living->load(); living != 0; living = _living->load())
            _living->wait(living);
    }

private:
    mutable std::mutex _mutex;
    std::unordered_map<const Connection*, std::shared_ptr<Connection>> _members;
    const std::shared_ptr<std::atomic<int>> _living = std::make_shared<std::atomic<int>>(0);
};
