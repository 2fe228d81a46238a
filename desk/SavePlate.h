#pragma once

#include <QPushButton>
#include <QTimer>

#include <chrono>

// The save area: an engraved, slightly recessed plate with its title in cream. It draws
// itself rather than leaving the plate to the artwork, so it hides with the other
// right-hand controls when the info card shows. Mouse only: no focus, no focus frame.
// Pressed, it sinks; after a save it shows the outcome for a moment in place of its
// title, with the whole reason as its tooltip and accessible description.
class SavePlate : public QPushButton {
    Q_OBJECT

public:
    enum class Outcome { none, saved, failed };

    static constexpr std::chrono::milliseconds kOutcomeShown{2000};

    explicit SavePlate(const QString& title, QWidget* parent = nullptr);

    int tag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }

    void showOutcome(bool saved, const QString& reason);
    Outcome outcome() const { return _outcome; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showTitle();

    int _tag = 0;
    QString _title;
    Outcome _outcome = Outcome::none;
    QTimer _titleAgain;
};
