#pragma once

#include <QFrame>
#include <QIcon>

// The product-info bubble: selectable text with an 18-point margin, closing when
// the user clicks elsewhere. A click on the button that opened it only closes it.
class InfoPopup : public QFrame {
    Q_OBJECT

public:
    InfoPopup(const QString& text, QWidget* opener);

    // An "i" in a circle for the button that opens the bubble, in the palette's text colour.
    static QIcon openerIcon(const QPalette& palette);

    // Shows the bubble above the opener, centred on it.
    void showAtOpener();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* _opener;
};
