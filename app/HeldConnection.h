#pragma once

#include "discovery/InterfaceIdentity.h"
#include "stream/ConnectStream.h"

#include <cstdint>
#include <optional>

// What „Verbindung halten“ keeps in the settings, beside the link token: whether it is on
// (`KeepConnection`), and the connection it holds as the run goes, so that the next start
// can take it up again after a run that ended while connected.
class HeldConnection {
public:
    struct Record {
        InterfaceIdentity interface;
        int32_t model = 0;  // the model pop-up's index
        StreamInputs stream;
    };

    static bool keeping();
    static void setKeeping(bool on);

    // The connection that was held when the last run ended; none after "Trennen",
    // closing the desk, or when none was ever made.
    static std::optional<Record> held();
    static void hold(const Record& record);
    static void holdStream(const StreamInputs& stream);
    static void release();
};
