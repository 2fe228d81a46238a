/*
 * Keeps one image and paints it stretched over the widget's whole rectangle, asking for a repaint
 * whenever the image is replaced.
 */
#include "desk/DeskSurface.h"

#include "desk/Painting.h"

#include <QPainter>

DeskSurface::DeskSurface(QWidget* parent) : QWidget(parent) {}

QImage DeskSurface::fabric() const {
    return _fabric;
}

void DeskSurface::setFabric(const QImage& fabric) {
    _fabric = fabric;
    update();
}

void DeskSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawStretched(painter, _fabric, rect());
}
