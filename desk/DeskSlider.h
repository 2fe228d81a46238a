#pragma once

#include <QAbstractSlider>

class QPainter;

// A fader of the desk, worked with the mouse only: a bar whose cap jumps to the
// pointer, or for tag 12 a rotary knob turned by dragging up and down.
class DeskSlider : public QAbstractSlider {
    Q_OBJECT

public:
    explicit DeskSlider(QWidget* parent = nullptr);

    int tag() const;  // 12 draws and tracks a knob, anything else a bar
    void setTag(int tag);

Q_SIGNALS:
    void tracked();  // sent on every track, whether or not the value changed

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // The lamp learns of a move only through tracked(), so nothing else may move a fader.
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool isKnob() const;
    double fraction() const;
    void track(const QPointF& pointer);
    void drawBar(QPainter& painter) const;
    void drawKnob(QPainter& painter) const;

    int _tag = 0;
    double _startY = 0;
    double _startValue = 0;
};
