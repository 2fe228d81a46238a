#include "app/InfoPopup.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>

InfoPopup::InfoPopup(const QString& text, QWidget* opener) : QFrame(opener, Qt::Popup), _opener(opener) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    auto* label = new QLabel(text, this);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->adjustSize();
    label->move(18, 18);
    setFixedSize(label->size() + QSize(36, 36));
}

void InfoPopup::showAtOpener() {
    const QPoint top = _opener->mapToGlobal(QPoint(_opener->width() / 2, 0));
    QRect frame(QPoint(top.x() - width() / 2, top.y() - height()), size());
    if (const QScreen* screen = _opener->screen())
        frame.moveLeft(std::clamp(frame.left(), screen->availableGeometry().left(),
                                  screen->availableGeometry().right() - width()));
    move(frame.topLeft());
    show();
}

void InfoPopup::mousePressEvent(QMouseEvent* event) {
    // Without this the press would reach the opener again, which would reopen us.
    const QRect openerFrame(_opener->mapToGlobal(QPoint(0, 0)), _opener->size());
    setAttribute(Qt::WA_NoMouseReplay, openerFrame.contains(event->globalPosition().toPoint()));
    QFrame::mousePressEvent(event);
}
