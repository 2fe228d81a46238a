#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QPropertyAnimation>

class QPainterPath;

// A pad key of the desk: a face over a dark well that sinks while held down and, while
// its pad runs, tints itself in its accent colour and glows. The desk lights it; a press
// alone does not.
class LightPad : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(double heat READ heat WRITE setHeat)

public:
    explicit LightPad(QWidget* parent = nullptr);

    // 0 dark … 1 fully lit; values beyond are drawn as the nearer bound.
    void setHeat(double heat);
    // Fades the heat towards the new state, from wherever it is now; no change, no fade.
    void setLit(bool lit);
    QImage legend() const;
    void setLegend(const QImage& legend);
    QColor accent() const;
    void setAccent(const QColor& accent);
    double heat() const;
    int tag() const;
    void setTag(int tag);

Q_SIGNALS:
    // The left button went down on the pad: once per press, however the pointer moves
    // out and back while it is held (Qt sends pressed() again each time it returns).
    void struck();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void drawGlow(QPainter& painter, const QPainterPath& face, double heat) const;

    bool _lit = false;
    QImage _legend;
    QColor _accent = Qt::white;
    double _topTint = 0;
    double _heat = 0;
    int _tag = 0;
    QPropertyAnimation _fade;
};
