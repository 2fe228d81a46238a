#pragma once

#include <QAbstractButton>

// A titled key of the desk, drawn like its pads: a face over a dark well at the desk's
// corner radius, the title in bold cream, sinking while held. The mouse never leaves
// focus on it; from the keyboard it is reached with Tab and then shows an amber rim.
class DeskKey : public QAbstractButton {
    Q_OBJECT

public:
    explicit DeskKey(const QString& title, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
