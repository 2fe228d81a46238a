#pragma once

#include "discovery/PortList.h"
#include "dmx/Positions.h"
#include "system/PdfViewer.h"

#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <map>
#include <vector>

class InfoPopup;
class QAction;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;

// What the panel window shows of the lamp at one poll.
struct PanelState {
    bool connected = false;
    bool flashing = false;
    QString status;
    QString saveNotice;
};

// The connection panel's window: model and port pop-ups, the connect button, the status
// lines, the menus, the product info and the guide; without the desk graphics project
// also the sliders and command buttons. It shows what it is given and reports what the
// user does; the shell acts on it.
class PanelWindow : public QMainWindow {
    Q_OBJECT

public:
    // `positions` are where the sliders start in panel mode; `guide` is the guide's file,
    // and `viewers` tells whether the desktop has a program to show it.
    PanelWindow(bool deskMode, Positions positions, QString guide, PdfViewerCheck viewers = PdfViewerCheck());
    ~PanelWindow() override;

    int modelIndex() const;
    int portIndex() const;
    void showPorts(const std::vector<PortItem>& items, int selected);
    void showState(const PanelState& state);
    void setModelIndex(int index);
    void setKeepConnection(bool on);
    // Shown in front, where it was put.
    void present();
    // Where the status lines are, in the window's own coordinates, with room below them
    // for a status that wraps and for the save notice.
    QRect statusLines() const;

    void openGuide();
    // A modal alert over the panel; it returns once the user has dismissed it.
    void alert(const QString& text, const QString& informativeText = {});
    void showInfo(QWidget* sender);
    void adjust(QSlider* sender);

Q_SIGNALS:
    void modelChosen();
    void portChosen();
    void rescanClicked();
    void connectClicked();
    void lightClicked();
    void flashClicked();
    void offClicked();
    void saveClicked();
    void keepConnectionToggled(bool on);
    void levelMoved(uint8_t value);
    void barMoved(uint8_t value, bool left);

private:
    void buildSelection();
    void buildLightControls(Positions positions);
    void buildStatus();
    void buildMenu();
    void placeInfoButton(QWidget* content);
    QPushButton* button(const QString& title, const char* name, void (PanelWindow::*clicked)());
    void row(const QList<QWidget*>& views);
    QSlider* slider(const QString& title, int initial);

    QString _guide;
    PdfViewerCheck _viewers;
    QComboBox* _port = nullptr;
    QComboBox* _model = nullptr;
    QPushButton* _connect = nullptr;
    QPushButton* _rescan = nullptr;
    QPushButton* _blue = nullptr;
    QPushButton* _flash = nullptr;
    QPushButton* _off = nullptr;
    QSlider* _left = nullptr;
    QSlider* _right = nullptr;
    QSlider* _level = nullptr;
    std::map<QSlider*, QLabel*> _readouts;
    QLabel* _saveStatus = nullptr;
    QLabel* _status = nullptr;
    QVBoxLayout* _stack = nullptr;
    InfoPopup* _info = nullptr;
    QAction* _keep = nullptr;
};
