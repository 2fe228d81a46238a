#pragma once

#include "app/ConnectionLife.h"
#include "app/LastRun.h"
#include "discovery/InterfaceIdentity.h"

#include <QObject>
#include <QSettings>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Carries out what the connection's life (ConnectionLife) asks for: it tells the machine
// what happened, one event at a time, and does what comes back through the owner's hands,
// the settings (LastRun), the attached units and a retry timer. What it learns while
// doing so (an attempt's outcome, a unit found attached) goes back in as the next event,
// after the current one is answered, so the machine is never entered twice.
//
// Made, used and destroyed on the Qt main thread.
class ConnectionKeeper {
public:
    using Event = ConnectionLife::Event;
    using State = ConnectionLife::State;

    // What one run of the connection procedure came to.
    struct Outcome {
        bool connected = false;
        std::string node;                        // the port it opened
        int32_t model = 0;                       // the interface model chosen for it
        std::optional<InterfaceIdentity> unit;   // none when its identity could not be read
    };
    // What the status line shows on the machine's word.
    enum class Notice { none, waiting, unknownUnit };

    struct Hands {
        // The procedure on the user's choice.
        std::function<Outcome()> connect;
        // The procedure by itself on `node` with interface model `model`, the desk's state
        // carried over.
        std::function<Outcome(const std::string& node, int32_t model)> resume;
        // Closes the desk and disconnects the lamp.
        std::function<void()> close;
        std::function<void(Notice)> show;
    };
    // The interfaces attached now.
    using Attached = std::function<std::vector<InterfaceIdentity>()>;
    // Runs `due` once on the main thread after `delay`.
    using Later = std::function<void(std::chrono::milliseconds delay, std::function<void()> due)>;

    // Without `attached` it asks udev; without `later` it uses Qt timers that die with it.
    explicit ConnectionKeeper(Hands hands, Attached attached = {}, Later later = {});
    ConnectionKeeper(const ConnectionKeeper&) = delete;
    ConnectionKeeper& operator=(const ConnectionKeeper&) = delete;

    // The option, `KeepConnection` in the settings; off when missing.
    bool keepConnection() const { return _life.keep(); }
    void setKeepConnection(bool on);

    // Tells the machine; the events that name a unit go through the two below.
    void post(Event event);
    // A unit was plugged in (InterfaceMonitor's added).
    void interfaceAdded(const InterfaceIdentity& interface);
    // A unit was pulled out (InterfaceMonitor's removed).
    void interfaceRemoved(const InterfaceIdentity& interface);

    State state() const { return _life.state(); }
    LastRun& lastRun() { return _lastRun; }

private:
    struct Posted {
        Event event;
        std::string node;  // the unit's, for heldPlugged and heldFound
    };

    void post(Posted posted);
    void carryOut(const ConnectionLife::Step& step, const std::string& node);
    void tell(const Outcome& outcome);
    void lookForUnit();

    Hands _hands;
    Attached _attached;
    Later _later;
    QObject _timers;
    QSettings _settings;
    LastRun _lastRun;
    ConnectionLife _life;
    std::deque<Posted> _queue;
    bool _handling = false;
    Outcome _opened;   // the last attempt's, for recordUnit
    std::string _open; // the open connection's node
    unsigned _round = 0;  // counts retry timers asked for and stopped: a stale one does nothing
};
