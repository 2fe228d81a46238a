#pragma once

#include <QPushButton>

// The save area: an engraved, slightly recessed plate with its title in cream. It draws
// itself rather than leaving the plate to the artwork, so it hides with the other
// right-hand controls when the info card shows. Mouse only: no focus, no focus frame.
class SavePlate : public QPushButton {
    Q_OBJECT

public:
    explicit SavePlate(const QString& title, QWidget* parent = nullptr);

    int tag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _tag = 0;
};
