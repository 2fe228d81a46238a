#pragma once

#include <QStringList>
#include <QWidget>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// The "Connect Stream" window: the switch, pad choice and status line of the TikFinity
// test, then the webhook switch with one link button per pad and its status line. It
// only shows; its owner acts on the controls.
class ConnectStreamPanel : public QWidget {
    Q_OBJECT

public:
    explicit ConnectStreamPanel(const QStringList& titles);

    QCheckBox* previewToggle() const { return _previewToggle; }
    QComboBox* field() const { return _field; }
    QLabel* previewStatus() const { return _previewStatus; }
    QCheckBox* toggle() const { return _toggle; }
    QLabel* status() const { return _status; }
    QPushButton* history() const { return _history; }

Q_SIGNALS:
    void copyLinkClicked(int32_t pad);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keyboardOnly(QWidget* control);

    QCheckBox* _previewToggle;
    QComboBox* _field;
    QLabel* _previewStatus;
    QCheckBox* _toggle;
    QLabel* _status;
    QPushButton* _history = nullptr;
};
