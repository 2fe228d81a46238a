/*
 * Turns the gathered state into the lines of the readiness check, each with its verdict and text.
 * The order and number of lines stay the same whatever the state, because the window fills its
 * labels by position.
 */
#include "stream/StreamReadiness.h"

QString ReadinessLine::shown() const {
    return (ok ? QStringLiteral("✓ ") : QStringLiteral("✗ ")) + text;
}

std::vector<ReadinessLine> readinessLines(const StreamReadiness& state) {
    std::vector<ReadinessLine> lines;
    const bool lamp = state.shell.lampConnected;
    lines.push_back(
        {lamp, lamp ? QStringLiteral("Lampe verbunden") : QStringLiteral("Lampe nicht verbunden")});
    // A level of 0 is the only one that fails; 1 already passes.
    if (state.master == 0)
        lines.push_back({false, QStringLiteral("Gesamthelligkeit aus – Geschenke bleiben dunkel")});
    else
        lines.push_back({true, QStringLiteral("Gesamthelligkeit %1").arg(state.master)});
    lines.push_back({state.receptionOn, (state.receptionOn ? QStringLiteral("Stream-Empfang AN · Port %1")
                                                           : QStringLiteral("Stream-Empfang AUS · Port %1"))
                                            .arg(state.webhookPort)});
    // Checked first: with the preview off, tikFinityConnected is not looked at.
    if (!state.previewOn)
        lines.push_back({false, QStringLiteral("TikFinity-Testempfang AUS")});
    else if (state.tikFinityConnected)
        lines.push_back({true, QStringLiteral("TikFinity verbunden")});
    else
        lines.push_back({false, QStringLiteral("TikFinity nicht verbunden")});
    // Tests whether a value is there, not its size: 0 seconds gives a ✓, and so does a call from
    // hours ago.
    if (state.secondsSinceWebhook)
        lines.push_back(
            {true, QStringLiteral("Letzter Webhook-Aufruf: vor %1 s").arg(*state.secondsSinceWebhook)});
    else
        lines.push_back({false, QStringLiteral("Noch kein Webhook-Aufruf seit dem Start")});
    const bool holding = state.shell.keepConnection;
    lines.push_back({holding, holding ? QStringLiteral("Verbindung halten AN")
                                      : QStringLiteral("Verbindung halten AUS")});
    return lines;
}
