#pragma once

#include <QAbstractButton>

// The small round key with an "i" that shows and hides the desk's info card.
class InfoButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit InfoButton(QWidget* parent = nullptr);

    int tag() const;
    void setTag(int tag);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _tag = 0;
};
