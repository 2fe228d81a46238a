#pragma once

#include "app/HeldConnection.h"
#include "discovery/InterfaceIdentity.h"

#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class InterfaceMonitor;

// „Verbindung halten“: remembers the interface of the connection last made and, while
// the connection is away, brings it back by itself: when the interface returns (the same
// unit, maybe under another node), and a few times spaced out within 30 s of the loss,
// since a wake or a hiccup may bring no event of its own. Never more than one attempt at
// a time, and nothing runs while nothing is awaited. What it holds is kept in the
// settings as the run goes (HeldConnection). Lives on the main thread.
class ConnectionHold {
public:
    // `interfaces`: the USB serial interfaces attached now. `reconnect`: runs the
    // connection procedure on a node by itself and answers whether the lamp is connected
    // afterwards. `removed`: the held interface was pulled out.
    ConnectionHold(std::function<std::vector<InterfaceIdentity>()> interfaces,
                   std::function<bool(const std::string& node)> reconnect, std::function<void()> removed);
    ~ConnectionHold();

    // Starts listening to the interfaces coming and going.
    void watch();

    // Whether „Verbindung halten“ is on.
    bool keeping() const;
    void setKeeping(bool on);

    // A connection was made through `interface`, with the model pop-up at `model`.
    void hold(const InterfaceIdentity& interface, int32_t model, const StreamInputs& stream);
    void holdStream(const StreamInputs& stream);
    // The user ended the connection: nothing is held or awaited any more.
    void release();
    // The connection that the last run held when it ended, now held again; none when
    // „Verbindung halten“ is off or nothing was held.
    std::optional<StreamInputs> takeUpLastRun();
    const std::optional<InterfaceIdentity>& interface() const { return _interface; }
    int32_t model() const { return _model; }

    // The held connection is away: an attempt soon, then the spaced ones, and one on every
    // return of the interface until one connects. False, and nothing awaited, while
    // „Verbindung halten“ is off or nothing is held.
    bool waitForReturn();
    void stopWaiting();
    bool waiting() const { return _waiting; }

private:
    void added(const InterfaceIdentity& interface);
    void retry();
    void attempt(const std::string& node);

    std::function<std::vector<InterfaceIdentity>()> _interfaces;
    std::function<bool(const std::string&)> _reconnect;
    std::function<void()> _removed;
    std::unique_ptr<InterfaceMonitor> _monitor;
    std::optional<InterfaceIdentity> _interface;
    int32_t _model = 0;
    bool _waiting = false;
    bool _attempting = false;
    size_t _retries = 0;
    QTimer _retry;
};
