#pragma once

#include "app/CarryOver.h"
#include "discovery/InterfaceIdentity.h"

#include <QObject>
#include <QSettings>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Decides when the program connects by itself, with „Verbindung halten“ on: after a lost
// connection when the same interface returns, after waking from a sleep that began while
// connected, and at start after a run that ended while connected. The user's "Trennen" or
// closing of the desk ends the holding until the user connects again; quitting does not.
// With the option off it never asks for an attempt.
//
// It only decides; the owner tells it what happened and runs the attempts. What it holds
// is kept in the application's settings as the run goes, so a crash or a kill leaves the
// next start knowing it. Made, used and destroyed on the Qt main thread.
class ConnectionKeeper {
public:
    // Run the connection procedure once, on the port `path` with interface model `model`
    // (the index of the model pop-up), and report how it went with attemptEnded. It may
    // report from within the call.
    using Attempt = std::function<void(const std::string& path, int32_t model)>;
    // The interfaces attached now.
    using Attached = std::function<std::vector<InterfaceIdentity>()>;
    // Runs `due` once on the main thread after `delay`.
    using Later = std::function<void(std::chrono::milliseconds delay, std::function<void()> due)>;

    // Without `attached` it asks udev; without `later` it uses Qt timers that die with it.
    explicit ConnectionKeeper(Attempt attempt, Attached attached = {}, Later later = {});
    ConnectionKeeper(const ConnectionKeeper&) = delete;
    ConnectionKeeper& operator=(const ConnectionKeeper&) = delete;

    // The option, `KeepConnection` in the settings; off when missing. Turning it on while
    // a connection is held but gone tries at once when its interface is attached.
    bool keepConnection() const { return _keep; }
    void setKeepConnection(bool on);

    // The program has started and can connect: resumes the last run's connection when
    // that run ended while connected and its interface is attached.
    void launched();
    // A connection succeeded, by the user or by an attempt; `interface` as interfaceAt
    // gave it for the port (none: nothing to recognise, so nothing to resume).
    void connected(int32_t model, const std::optional<InterfaceIdentity>& interface);
    // The connection broke without the user: a failed write, the interface pulled out.
    // Told after the old desk is closed, since it may ask for an attempt from within.
    void lost();
    // The user's "Trennen" or closing of the desk.
    void endedByUser();
    // The program quits; the next start resumes a connection that was held.
    void quitting();
    // A unit was plugged in (InterfaceMonitor's added); may ask for an attempt from within.
    void interfaceAdded(const InterfaceIdentity& interface);
    // The system goes to sleep; the desk is closed by the owner.
    void sleeping();
    // The system woke up.
    void woke();
    // The attempt asked for last is over, connected or not; a success is told by
    // connected as well. Until then no other attempt is asked for.
    void attemptEnded();

    // With the option on: a held connection is gone and waits for its interface.
    bool waiting() const;

    // The last desk's state as set below; none when none was kept or it does not read.
    std::optional<CarryOver> carryOver() const;
    void setCarryOver(const CarryOver& carryOver);

private:
    bool mayAttempt() const;
    void attemptOn(const std::string& path);
    void attemptIfAttached();
    void stopRetries();
    void setHolding(bool holding);

    Attempt _attempt;
    Attached _attached;
    Later _later;
    QObject _timers;
    QSettings _settings;
    bool _keep = false;
    bool _holding = false;  // the connection is to be kept: not ended by the user
    bool _connected = false;
    bool _attempting = false;
    bool _quitting = false;
    std::optional<InterfaceIdentity> _held;  // serial and USB port of the held interface
    // The held interface came back before the loss of its old connection was told.
    std::optional<InterfaceIdentity> _returned;
    int32_t _model = 0;
    unsigned _wake = 0;  // counts wakes and their ends, so that stale retries do nothing
};
