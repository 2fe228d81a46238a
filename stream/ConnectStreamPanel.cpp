#include "stream/ConnectStreamPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {

constexpr int kWidth = 420;
constexpr int kHeight = 540;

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
    // A side panel: closing it only hides it, and it never ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);

    place(new QLabel(QStringLiteral("Lichtfeld"), this), frame(23, 468, 70, 22));
    _field->addItems(titles);
    _field->setCurrentIndex(1);
    _field->setAccessibleName(QStringLiteral("Lichtfeld für TikFinity-Test"));

    auto* separator = place(new QFrame(this), frame(20, 417, 378, 1));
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
            place(new QPushButton(QStringLiteral("Link kopieren"), this), frame(245, y - 2, 124, 27));
        copy->setAccessibleName(QStringLiteral("Link kopieren · ") + titles[i]);
        connect(copy, &QPushButton::clicked, this, [this, pad] { Q_EMIT copyLinkClicked(pad); });
    }
    _status->setForegroundRole(QPalette::PlaceholderText);

    move(screen()->availableGeometry().center() - rect().center());
}
