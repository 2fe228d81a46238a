#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// What the program's shell knows of the lamp for the readiness check.
struct ShellReadiness {
    bool lampConnected = false;
    bool keepConnection = false;

    friend bool operator==(const ShellReadiness&, const ShellReadiness&) = default;
};

// Everything the readiness check „Bereit für den Stream?“ looks at.
struct StreamReadiness {
    ShellReadiness shell;
    uint8_t master = 96;
    bool receptionOn = false;
    uint16_t webhookPort = 35192;
    bool previewOn = false;
    bool tikFinityConnected = false;
    std::optional<int64_t> secondsSinceWebhook;
};

// One line of the check: a mark the user can read without colour, and the text.
struct ReadinessLine {
    bool ok = false;
    QString text;

    // The mark and the text, as shown and as read out.
    QString shown() const;

    friend bool operator==(const ReadinessLine&, const ReadinessLine&) = default;
};

std::vector<ReadinessLine> readinessLines(const StreamReadiness& state);
