#pragma once

#include <QWidget>

// The scale engraved around the master knob: eleven long and ten short ticks from the
// lower left through the top to the lower right, just outside the knob's rim. Drawn by
// a view of its own, not by the artwork, so it hides with the knob when the info card
// takes the knob's place. The view is centred on the knob; it takes no clicks.
class KnobScale : public QWidget {
    Q_OBJECT

public:
    explicit KnobScale(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
