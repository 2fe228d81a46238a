#pragma once

#include "app/CarryOver.h"
#include "discovery/InterfaceIdentity.h"

#include <QSettings>
#include <QTimer>

#include <cstdint>
#include <optional>

// What the next start needs of this run, in the application's settings under "LastRun":
// whether a connection is held, its unit and interface model, and the desk's state.
// The holding and the unit are written at once, so a crash a moment later still finds
// them; the desk's state changes on every step of a fader, so it is written at most
// once a second and at once when flushed (the end of a drag, a quit), which keeps a slow
// disk from holding up the desk for more than one write. Main thread only.
class LastRun {
public:
    LastRun();
    ~LastRun();
    LastRun(const LastRun&) = delete;
    LastRun& operator=(const LastRun&) = delete;

    // The last run ended while it held a connection to a unit it could recognise.
    bool holding() const { return _holding && _unit.has_value(); }
    // Recorded at once.
    void setHolding(bool holding);

    const std::optional<InterfaceIdentity>& unit() const { return _unit; }
    int32_t model() const { return _model; }
    // The unit of the connection just opened, and its model; none forgets the unit.
    // Written with the next setHolding.
    void setUnit(int32_t model, std::optional<InterfaceIdentity> unit);

    // The desk's state as last kept; each value on its own, `otherwise`'s where it is
    // missing or does not read.
    CarryOver carryOver(const CarryOver& otherwise) const;
    void setCarryOver(const CarryOver& carryOver);
    // Writes a desk state still waiting for its second, now.
    void flush();

private:
    void write();

    QSettings _settings;
    QTimer _later;
    bool _holding = false;
    int32_t _model = 0;
    std::optional<InterfaceIdentity> _unit;
    std::optional<CarryOver> _pending;
};
