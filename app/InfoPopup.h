#pragma once

#include <QFrame>

// The product-info bubble: selectable text with an 18-point margin, closing when
// the user clicks elsewhere. A click on the button that opened it only closes it.
class InfoPopup : public QFrame {
    Q_OBJECT

public:
    InfoPopup(const QString& text, QWidget* opener);

    // Shows the bubble above the opener, centred on it.
    void showAtOpener();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* _opener;
};
