#pragma once

#include "stream/StreamHistory.h"
#include "stream/StreamReadiness.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

// The window „Stream-Verlauf“: at the top the readiness check „Bereit für den Stream?“
// with the "Testlicht" button, below it what came in on the stream inputs, newest on
// top. It only shows; its owner says what the readiness is and acts on the button.
class StreamHistoryWindow : public QWidget {
    Q_OBJECT

public:
    // `readiness` is asked whenever the lines are brought up to date.
    StreamHistoryWindow(const StreamHistory& history, const QStringList& titles,
                        std::function<StreamReadiness()> readiness, const QPalette& palette);

    QPushButton* testLight() const { return _testLight; }
    // Which pad "Testlicht" calls, beside the button.
    void showTestPad(const QString& pad);
    // Brings the readiness lines up to date at once; the history follows its own changes.
    void showReadiness();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void historyChanged();
    void showHistory();

    const StreamHistory& _history;
    const QStringList _titles;
    const std::function<StreamReadiness()> _readiness;
    std::vector<QLabel*> _lines;
    QPushButton* _testLight;
    QLabel* _testPad;
    QLabel* _others;
    // One label per line of the history, made as the history grows and then kept: each
    // line is then a text of its own for a screen reader.
    QVBoxLayout* _column;
    std::vector<QLabel*> _events;
    // The line "vor N s" counts on while the window shows.
    QTimer _ticks;
    bool _historyDue = false;
};
