#pragma once

#include "discovery/InterfaceIdentity.h"

#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// „Verbindung halten“: remembers the interface of the connection last made and, while
// the connection is away, brings it back by itself: when the interface returns (the same
// unit, maybe under another node), and a few times spaced out within 30 s of the loss,
// since a wake or a hiccup may bring no event of its own. Never more than one attempt at
// a time, and nothing runs while nothing is awaited. Lives on the main thread.
class ConnectionHold {
public:
    // `locate`: the node of the held interface as attached now; none while it is not.
    // `reconnect`: runs the connection procedure on that node by itself and answers
    // whether the lamp is connected afterwards.
    ConnectionHold(std::function<std::optional<std::string>(const InterfaceIdentity&)> locate,
                   std::function<bool(const std::string& node)> reconnect);

    // A connection was made through `interface`, with the model pop-up at `model`.
    void hold(const InterfaceIdentity& interface, int32_t model);
    // The user ended the connection: nothing is held or awaited any more.
    void release();
    const std::optional<InterfaceIdentity>& interface() const { return _interface; }
    int32_t model() const { return _model; }

    // The held connection is away: an attempt soon, then the spaced ones, and one on every
    // return of the interface until one connects.
    void waitForReturn();
    void stopWaiting();
    bool waiting() const { return _waiting; }
    // A tty appeared, as the interface monitor reports it.
    void added(const InterfaceIdentity& interface);

private:
    void retry();
    void attempt(const std::string& node);

    std::function<std::optional<std::string>(const InterfaceIdentity&)> _locate;
    std::function<bool(const std::string&)> _reconnect;
    std::optional<InterfaceIdentity> _interface;
    int32_t _model = 0;
    bool _waiting = false;
    bool _attempting = false;
    size_t _retries = 0;
    QTimer _retry;
};
