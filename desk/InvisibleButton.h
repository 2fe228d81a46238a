#pragma once

#include <QPushButton>

// A push button that draws nothing at all, not even a focus frame, and still takes
// clicks: the artwork under it is what the user sees.
class InvisibleButton : public QPushButton {
    Q_OBJECT

public:
    explicit InvisibleButton(const QString& title, QWidget* parent = nullptr);

    int tag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _tag = 0;
};
