#pragma once

#include "stream/ConnectStream.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Controller;
class DeskSlider;
class DeskSurface;
class KnobScale;
class LightPad;
class QWidget;
class SavePlate;
class StreamLamp;

// What one desk hands on to the next when the same connection comes back: the master
// level and the stream inputs.
struct DeskCarryOver {
    uint8_t level = 96;
    StreamInputs stream;
};

// Why a desk could not start, in words for the user.
struct DeskError {
    QString description;
};

// The graphic desk window: builds it from the desk images, turns pad presses and fader
// moves into controller commands, and lights the pad that is running. Lives on the main
// thread while the lamp is connected.
//
// The controller is not the desk's: the panel owns it and stops the desk before it
// disconnects or replaces the controller, so a desk never reaches a released one.
class DeskSession : public QObject {
    Q_OBJECT

public:
    // `ports` are those of the desk's stream inputs; tests give free ones. `history` is
    // the Stream-Verlauf, which the caller may keep from one desk to the next.
    explicit DeskSession(StreamPorts ports = {}, std::shared_ptr<StreamHistory> history = {});
    ~DeskSession() override;

    // Builds the window (not shown). Answers false, and builds nothing, when a desk
    // image in `project` is missing or cannot be decoded; `error` then says which.
    bool start(const std::optional<QString>& project, Controller& controller, std::function<void()> ended,
               DeskError* error = nullptr);
    // Nothing while the desk is not running.
    DeskCarryOver carryOver() const;
    // On a started desk: the master fader and the lamp at the carried level, and the
    // stream inputs taken up again.
    void resume(const DeskCarryOver& carried);
    QWidget* window() const;
    void refresh();
    // The same with the pad the controller reports running, when the caller has just asked.
    void refresh(int32_t activePad);
    // What the shell knows of the lamp, for the readiness check of the stream inputs.
    void showShellReadiness(const ShellReadiness& shell);
    // Ends the desk without calling `ended`; does nothing on a desk that is not running.
    void stop();

Q_SIGNALS:
    // The Connect Stream window was just built and has not shown yet.
    void streamWindowBuilt(QWidget* window);
    // The same for the „Stream-Verlauf“ window.
    void historyWindowBuilt(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void press(LightPad* sender);
    void adjust(DeskSlider* sender);
    void save();
    void info();
    void webhookStatusChanged(const QString& text);
    void masterChanged(uint8_t level);
    void lampClicked();
    void windowWillClose();
    QWidget* detachWindow();
    DeskSlider* slider(DeskSurface* surface, const QString& name, int tag, const QRect& frame, int value);

    Controller* _controller = nullptr;  // not owned, see above
    std::function<void()> _ended;
    DeskSurface* _card = nullptr;
    std::vector<LightPad*> _pads;
    DeskSlider* _left = nullptr;
    DeskSlider* _right = nullptr;
    DeskSlider* _master = nullptr;
    KnobScale* _scale = nullptr;
    SavePlate* _save = nullptr;
    StreamLamp* _lamp = nullptr;
    StreamPorts _ports;
    std::shared_ptr<StreamHistory> _history;
    std::unique_ptr<ConnectStream> _stream;
    double _offUntil = 0;
    std::unique_ptr<QWidget> _window;
};
