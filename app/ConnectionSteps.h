#pragma once

#include <QString>

#include <optional>

// What the connection procedure needs of the program around it, step by step.
class ConnectionSteps {
public:
    virtual bool connected() = 0;
    // Closes the desk, when one is open, and disconnects the lamp.
    virtual void closeConnection() = 0;
    // The device path of the port pop-up's selected item; none for a placeholder.
    virtual std::optional<QString> selectedPath() const = 0;
    // Rescans the ports and shows them with their hint.
    virtual void refreshPorts() = 0;
    // Shown in the status line in place of the controller's status while set.
    virtual void setConnectionHint(std::optional<QString> hint) = 0;
    // Shows the controller's state at once, as the poll does.
    virtual void update() = 0;
    // Opens the port, all checks passed; in desk mode with a fresh controller before and
    // the desk after.
    virtual void open(const QString& path) = 0;

protected:
    ~ConnectionSteps() = default;
};
