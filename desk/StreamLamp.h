#pragma once

#include <QAbstractButton>
#include <QPropertyAnimation>

// The small lamp on the desk's right-hand plate that tells whether the stream can light
// the lamp: dark while webhook reception is off, lit while it is on, blinking slowly
// after it failed, and flashing brighter for every pad a stream call fired. While it is
// lit and the master level is 0 it warns instead: a gift would play in the dark. Its
// tooltip and accessible description carry the reception's status text, or the warning.
// It never takes focus.
class StreamLamp : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(double flash READ flash WRITE setFlash)
    Q_PROPERTY(double blink READ blink WRITE setBlink)

public:
    enum class State { off, on, failed };

    explicit StreamLamp(QWidget* parent = nullptr);

    State state() const;
    void setState(State state);
    // Sets the text the lamp explains itself with.
    void setStatus(const QString& text);
    void setMasterOff(bool off);
    // Lit, with the master level at 0.
    bool warns() const;
    // One brighter flash that fades by itself.
    void flashOnce();

    // 1 at the height of a flash, fading to 0.
    double flash() const;
    void setFlash(double flash);
    // How far the failure blink is lit, 0 … 1.
    double blink() const;
    void setBlink(double blink);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void explain();

    State _state = State::off;
    QString _status;
    bool _masterOff = false;
    double _flash = 0;
    double _blink = 1;
    QPropertyAnimation _fade;
    QPropertyAnimation _blinking;
};
