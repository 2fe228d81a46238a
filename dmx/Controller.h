#pragma once

#include "dmx/DMXProOutput.h"
#include "dmx/LampState.h"
#include "dmx/OutputQueue.h"
#include "dmx/Positions.h"
#include "dmx/SerialPort.h"
#include "dmx/StreamOutcome.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// Owns the lamp: its state, the open interface and the 30 Hz output. Every command
// and query runs on the queue "minispider.output" and returns when it is done.
class Controller {
public:
    // What the panel shows of the lamp, read in one go.
    struct Snapshot {
        bool connected = false;
        bool flashing = false;
        int32_t activePad = 0;
        std::string status;
        Positions positions{};
    };

    explicit Controller(DMXProOutput adapter, std::optional<std::filesystem::path> profileURL = std::nullopt);
    ~Controller();

    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    void connect(const std::string& path);
    void disconnect();
    void off();
    void blue();
    void strobe();
    void playPad(int32_t pad);
    StreamOutcome triggerStreamPad(int32_t pad);
    // The same without waiting: `applied` runs on the output thread as soon as the
    // trigger has been applied, with what it did, and is destroyed there. It must not
    // block, nor take a lock that a thread of normal priority can hold (posting to an
    // io_context does), and should capture little.
    void triggerStreamPad(int32_t pad, std::function<void(StreamOutcome outcome)> applied);
    bool playPad(int32_t pad, bool fromStream);
    void position(uint8_t value, bool left);
    void brightness(uint8_t value);

    Positions positions();
    bool savePositions();
    std::string saveNotice() const;

    std::string status();
    bool connected();
    bool flashing();
    int32_t activePad();
    Snapshot snapshot();

    // The kernel's id of the thread that writes the frames; the caller may ask the
    // system to schedule it in real time, so the frames keep time on a busy machine.
    pid_t outputThreadId() const { return _queue.threadId(); }

private:
    // The pad command itself; runs on the queue.
    StreamOutcome applyPlayPad(int32_t pad, bool fromStream);
    std::string statusText() const;
    int32_t runningPad() const;
    void send();
    // The dark command, given time to get through a full queue; 0 once written,
    // else the errno of the last try.
    int sendDark();
    // One frame of the current state; 0 once written, else the errno of the write.
    int writeFrame();
    void closeOutput();
    void endStrobe(double deadline);

    DMXProOutput _adapter;
    LampState _state;
    SerialPort _port;         // the interface, with its guard; connected while it is open
    double _lastWritten = 0;  // when the interface last took a frame
    std::optional<std::filesystem::path> _profileURL;
    std::optional<std::string> _saveNotice;
    std::string _message = "Bereit · Ausgang geschlossen";
    std::array<uint8_t, kSlotCount> _slots{};
    OutputQueue _queue{"minispider.output"};
};
