#pragma once

#include "stream/LinkToken.h"
#include "stream/StreamHistory.h"
#include "stream/StreamReadiness.h"

#include <QObject>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class Controller;
class ConnectStreamPanel;
class QCheckBox;
class QComboBox;
class QLabel;
class QWidget;
class StreamHistoryWindow;
class StreamReceiver;
class StreamThreads;
class TikFinityPreview;
struct WebhookCall;

// The ports both stream inputs listen on; 0 lets the system pick a free one.
struct StreamPorts {
    uint16_t webhook = 35192;
    quint16 preview = 8180;
};

// What the user set in the "Connect Stream" window: which inputs are ticked and the
// "Lichtfeld" of the TikFinity test (an index into the titles).
struct StreamInputs {
    bool webhook = false;
    bool preview = false;
    int field = 1;

    friend bool operator==(const StreamInputs&, const StreamInputs&) = default;
};

// The one owner of both stream inputs and of the "Connect Stream" window that switches
// them: keeps the link token, fires pads on the controller for webhook calls and
// TikFinity tests, shows each input's status and copies each pad's link. Both inputs
// are off until the user ticks their boxes; closing the window only hides it.
// Lives on the main thread.
class ConnectStream : public QObject {
    Q_OBJECT

public:
    // `controller` is not owned. The desk that makes this object stops and drops it
    // before the panel releases its controller, so the controller outlives it. The
    // history outlives this object when its owner keeps it; without one it has its own.
    ConnectStream(Controller& controller, const QStringList& titles, StreamPorts ports = {},
                  std::shared_ptr<StreamHistory> history = {}, QObject* parent = nullptr);
    ~ConnectStream() override;

    // Builds the window on the first call, then brings it to the front.
    void show();
    // The same for the window „Stream-Verlauf“.
    void showHistory();
    // What the readiness check shows of the lamp, the shell's and the desk's part.
    void setShellReadiness(const ShellReadiness& shell);
    void setMaster(uint8_t level);
    // Calls the webhook link of the pad chosen under "Lichtfeld" over HTTP, as the stream
    // tool would; the history shows what came of it.
    void testLight();
    // Stops the test reception, then the webhook reception, then closes the window.
    void stop();

    // As the window shows them; both off before it was built.
    StreamInputs inputs() const;
    // Takes up what an earlier window showed: the "Lichtfeld", and each input that was on
    // starts as if its box had been ticked. The window is built but not shown.
    void resume(const StreamInputs& inputs);

    // None before the first show.
    QWidget* window() const;
    QWidget* historyWindow() const;
    const StreamHistory& history() const;
    // The port the test reception listens on, 0 while it is off.
    quint16 previewPort() const;

Q_SIGNALS:
    // Each status text of the webhook reception, as the window shows it.
    void webhookStatusChanged(const QString& text);
    // A webhook call or a TikFinity test fired this pad.
    void padFired(int32_t pad);
    // The window was just built and has not shown yet: the moment to place it.
    void windowBuilt(QWidget* window);
    // The same for the „Stream-Verlauf“ window.
    void historyWindowBuilt(QWidget* window);

private:
    void build();
    void toggle(bool ticked);
    void togglePreview(bool ticked);
    void copyLink(int32_t pad);
    void showStatus(const QString& text);
    bool preview();
    void receiverStatusChanged(const QString& text);
    void previewStatusChanged(bool on, const QString& text);
    void webhookAnswered(const WebhookCall& call);
    StreamReadiness readiness() const;
    void readinessChanged();

    Controller& _controller;
    // The event loop of both inputs; made first and ended last.
    std::shared_ptr<StreamThreads> _threads;
    const LinkToken _token;
    std::unique_ptr<StreamReceiver> _receiver;
    std::unique_ptr<TikFinityPreview> _preview;
    QCheckBox* _previewToggle = nullptr;
    QComboBox* _field = nullptr;
    QLabel* _previewStatus = nullptr;
    std::unique_ptr<ConnectStreamPanel> _window;
    QCheckBox* _toggle = nullptr;
    QLabel* _status = nullptr;
    QStringList _titles;
    const std::shared_ptr<StreamHistory> _history;
    std::unique_ptr<StreamHistoryWindow> _historyWindow;
    ShellReadiness _shell;
    uint8_t _master = 96;
    // The ports "Testlicht" calls left from, until the receiver reports each call.
    std::vector<uint16_t> _testPorts;
};
