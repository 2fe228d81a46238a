#pragma once

#include <array>
#include <chrono>
#include <string_view>
#include <vector>

// The life of the lamp's connection, from the first "Lampe verbinden" to the end of the
// program, as one state machine: what happened goes in as an event, and what the program
// is to do comes back as a list of actions, which the owner carries out in order. The
// machine never calls out, so nothing it asks for can run it again before it has
// answered; what the owner learns while carrying an action out is told afterwards, as the
// next event.
//
// „Verbindung halten“ (`keep`) decides whether a connection that went away without the
// user comes back by itself: when its unit is plugged in again, after a wake, and at the
// next start. Only the user ends the holding ("Trennen", closing the desk); a quit, a
// log-out, a crash, a sleep or a pulled cable do not.
//
// Pure: no Qt, no clock, no settings. Made and used on one thread.
class ConnectionLife {
public:
    enum class State {
        idle,        // not connected, nothing held
        connecting,  // the user's connection procedure runs, nothing held
        connected,   // the lamp is connected and held
        resuming,    // a procedure runs while a connection is held
        waiting,     // the held connection is gone; its unit is waited for
        sleeping,    // the system sleeps; the held connection comes back on waking
        quitting,    // the program ends; the holding stays as it is for the next start
    };

    enum class Event {
        launched,        // the program is up and may connect
        keepOn,          // „Verbindung halten“ ticked
        keepOff,         // and unticked
        connectPressed,  // "Lampe verbinden"
        trennen,         // "Trennen"
        deskClosed,      // the user closed the desk window
        quit,            // Ctrl+Q, the menu, a signal, a log-out, QCoreApplication::quit
        heldPlugged,     // the held unit was plugged in (a udev add)
        heldFound,       // the held unit is attached (found by a look)
        ownRemoved,      // the open connection's own unit was pulled out (heeded with `keep`)
        writeFailed,     // the lamp is no longer connected, and nobody ended it
        sleep,           // the system is about to sleep
        wake,            // and has woken
        timer,           // the retry asked for last is due
        opened,          // the procedure connected, and the unit's identity was read
        openedUnknown,   // the procedure connected; the unit's identity could not be read
        openFailed,      // the procedure stopped; its reason is on the screen
    };

    enum class Action {
        runProcedure,  // the connection procedure on the port the user chose
        resume,        // the procedure by itself on the held unit, the desk as it was
        close,         // the desk closed, the lamp dark and disconnected
        holdOn,        // the holding recorded at once, for a crash a moment later
        holdOff,       // the holding's end recorded at once
        recordUnit,    // the unit just opened is the held one from now on
        forgetUnit,    // no unit is held: the one opened could not be identified
        showWaiting,   // the status says the program reconnects once the unit is back
        showUnknown,   // the status says the unit cannot be recognised, so it cannot be
        clearWaiting,  // the status leaves either of those texts
        lookForUnit,   // look whether the held unit is attached now: heldFound if so
        retryLater,    // `timer` once after `delay`, in place of any earlier one
        stopRetries,   // no `timer` from an earlier retryLater
    };

    struct Step {
        Action action;
        std::chrono::milliseconds delay{0};  // retryLater only

        friend bool operator==(const Step&, const Step&) = default;
    };
    using Steps = std::vector<Step>;

    // After a wake or a failed attempt of its own, the unit is looked for again this long
    // after, counted from then: its node may take a while to come back, another program
    // may still hold it, and a unit that stayed attached sends no add event at all. After
    // the last the next add event is what counts.
    static constexpr std::array kRetries{std::chrono::seconds(1), std::chrono::seconds(3),
                                         std::chrono::seconds(7), std::chrono::seconds(15),
                                         std::chrono::seconds(30)};

    // `holding`: the last run ended while it held a connection, and its unit is known.
    ConnectionLife(bool keep, bool holding);

    Steps handle(Event event);

    State state() const { return _state; }
    bool keep() const { return _keep; }

    static std::string_view name(State state);
    static std::string_view name(Event event);
    static std::string_view name(Action action);

private:
    Steps lose();
    Steps startRetries();
    Steps nextRetry();
    Steps waitingText() const;

    State _state;
    bool _keep;
    bool _known;  // a unit is held that a look or an add event can recognise
    // The next of kRetries; kRetries.size() when none is due.
    size_t _retry;
    // A schedule of retries ran since the unit was last plugged in or connected: a failed
    // attempt then waits for the next add event.
    bool _retried = false;
};
