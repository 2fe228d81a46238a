#include "stream/ConnectStreamPanel.h"

#include "stream/DeskPalette.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {

constexpr int kWidth = 420;
constexpr int kHeight = 540;

// Fusion draws a tick in the text colour made a fifth darker; this comes out amber.
constexpr QRgb kTick = 0xFFC24A;

// The layout is drawn with its origin at the bottom left and y growing upwards.
QRect frame(int x, int y, int width, int height) {
    return {x, kHeight - y - height, width, height};
}

template <typename Widget>
Widget* place(Widget* widget, const QRect& frame, const char* name = nullptr) {
    widget->setGeometry(frame);
    if (name)
        widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

ConnectStreamPanel::ConnectStreamPanel(const QStringList& titles)
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      _previewToggle(place(new QCheckBox(QStringLiteral("TikFinity-Testempfang"), this),
                           frame(20, 502, 360, 25), "previewToggle")),
      _field(place(new QComboBox(this), frame(94, 465, 300, 29), "field")),
      _previewStatus(place(new QLabel(QStringLiteral("Testempfang aus"), this), frame(23, 436, 375, 23),
                           "previewStatus")),
      _toggle(place(new QCheckBox(QStringLiteral("Stream-Empfang (Webhook-Links)"), this),
                    frame(20, 371, 370, 26), "toggle")),
      _status(place(new QLabel(QStringLiteral("Empfang AUS"), this), frame(20, 9, 350, 20), "status")) {
    setWindowTitle(QStringLiteral("Connect Stream"));
    setFixedSize(kWidth, kHeight);
    setPalette(deskPalette());
    setFocusPolicy(Qt::ClickFocus);
    setFocus();
    // A side panel: closing it only hides it, and it never ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);

    place(new QLabel(QStringLiteral("Lichtfeld"), this), frame(23, 468, 70, 22));
    _field->addItems(titles);
    _field->setCurrentIndex(1);
    _field->setAccessibleName(QStringLiteral("Lichtfeld für TikFinity-Test"));

    auto* separator = place(new QFrame(this), frame(20, 417, 374, 1));
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Plain);
    separator->setForegroundRole(QPalette::Mid);

    place(new QLabel(QStringLiteral("Link in die Webhook-Aktion des Events einfügen."), this),
          frame(20, 339, 355, 24));
    for (int i = 0; i < titles.size(); ++i) {
        const int y = 306 - 33 * i;
        const int32_t pad = i + 1;
        place(new QLabel(QStringLiteral("%1   %2").arg(pad).arg(titles[i]), this), frame(20, y, 215, 22));
        auto* copy =
            place(new QPushButton(QStringLiteral("Link kopieren"), this), frame(270, y - 2, 124, 27));
        copy->setAccessibleName(QStringLiteral("Link kopieren · ") + titles[i]);
        keyboardOnly(copy);
        connect(copy, &QPushButton::clicked, this, [this, pad] { Q_EMIT copyLinkClicked(pad); });
    }
    for (QCheckBox* box : {_previewToggle, _toggle}) {
        QPalette ticks = box->palette();
        ticks.setColor(QPalette::Active, QPalette::Text, QColor(kTick));
        ticks.setColor(QPalette::Inactive, QPalette::Text, QColor(kTick));
        // Fusion rims the box in the window colour made darker; a box draws no ground of
        // its own, so this gives it the pads' rim on the dark window.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            ticks.setColor(group, QPalette::Window, QColor(kDeskRim).lighter(140));
        box->setPalette(ticks);
        keyboardOnly(box);
    }
    keyboardOnly(_field);
    // In the free space right of the webhook switch's text: the history of what that switch
    // lets in. Made after the switch, so it lies above the switch's empty end.
    _history = place(new QPushButton(QStringLiteral("Verlauf …"), this), frame(261, 370, 108, 27), "history");
    keyboardOnly(_history);
    for (QLabel* status : {_previewStatus, _status})
        status->setForegroundRole(QPalette::PlaceholderText);

    move(screen()->availableGeometry().center() - rect().center());
}

// A streamer may hold Space or another key for push-to-talk while this window has the
// focus, so no control keeps the keyboard after a click: the window holds the focus and
// takes it on every click, and the controls take it only from Tab, for those who work
// the window with the keyboard.
void ConnectStreamPanel::keyboardOnly(QWidget* control) {
    control->setFocusPolicy(Qt::TabFocus);
    control->installEventFilter(this);
}

// Qt leaves the focus on a focused control that is clicked; the window takes it back.
bool ConnectStreamPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && static_cast<QWidget*>(watched)->hasFocus())
        setFocus(Qt::MouseFocusReason);
    return false;
}
