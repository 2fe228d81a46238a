#include "desk/InvisibleButton.h"

InvisibleButton::InvisibleButton(const QString& title, QWidget* parent) : QPushButton(title, parent) {
    setFlat(true);
    // Without focus there is no keyboard frame to draw; the mouse is the way to save.
    setFocusPolicy(Qt::NoFocus);
}

void InvisibleButton::paintEvent(QPaintEvent*) {}
