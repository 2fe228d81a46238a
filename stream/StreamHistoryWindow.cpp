/*
 * Shows the readiness check and the stream history in one fixed-size tool window. The constructor
 * builds the fixed parts; after that, showHistory copies the history into labels and showReadiness
 * asks the owner's callback for the current state. While the window is visible, a timer refreshes
 * the readiness and changes of the history queue a refresh; while it is hidden neither happens,
 * and showEvent catches up. The history is held by reference, so it must outlive the window.
 */
#include "stream/StreamHistoryWindow.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 520;
constexpr int kHeight = 560;
constexpr int kTickMs = 1000;
// Equals the number of lines readinessLines() returns; a seventh line there would not be shown
// until this grows too.
constexpr int kLineCount = 6;

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

}  // namespace

StreamHistoryWindow::StreamHistoryWindow(const StreamHistory& history, const QStringList& titles,
                                         std::function<StreamReadiness()> readiness, const QPalette& palette)
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      _history(history),
      _titles(titles),
      _readiness(std::move(readiness)),
      _testLight(new QPushButton(QStringLiteral("Testlicht"), this)),
      _testPad(new QLabel(this)),
      _others(new QLabel(this)),
      _column(nullptr) {
    setWindowTitle(QStringLiteral("Stream-Verlauf"));
    setFixedSize(kWidth, kHeight);
    setPalette(palette);
    // This window does not count when the program decides whether to quit with its last window.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(6);
    layout->addWidget(heading(QStringLiteral("Bereit für den Stream?"), this));
    for (int i = 0; i < kLineCount; ++i) {
        auto* line = new QLabel(this);
        line->setObjectName(QStringLiteral("readiness%1").arg(i + 1));
        _lines.push_back(line);
        layout->addWidget(line);
    }

    auto* test = new QHBoxLayout;
    _testLight->setObjectName(QStringLiteral("testLight"));
    // Like the Connect Stream window's controls: a click never leaves the keyboard on it.
    _testLight->setFocusPolicy(Qt::TabFocus);
    test->addWidget(_testLight);
    _testPad->setObjectName(QStringLiteral("testPad"));
    test->addWidget(_testPad, 1);
    layout->addSpacing(4);
    layout->addLayout(test);
    auto* note = new QLabel(
        QStringLiteral("Ob TikFinity selbst richtig eingestellt ist, zeigt nur ein echtes Testgeschenk."),
        this);
    note->setWordWrap(true);
    note->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(note);

    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Plain);
    rule->setForegroundRole(QPalette::Mid);
    layout->addSpacing(6);
    layout->addWidget(rule);
    layout->addWidget(heading(QStringLiteral("Was hereinkam, das Neueste oben"), this));
    _others->setObjectName(QStringLiteral("others"));
    _others->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(_others);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("history"));
    scroll->setAccessibleName(QStringLiteral("Stream-Verlauf"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, which lets the labels wrap with the
    // horizontal bar off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::TabFocus);
    auto* lines = new QWidget;
    _column = new QVBoxLayout(lines);
    _column->setContentsMargins(0, 4, 0, 0);
    _column->setSpacing(3);
    _column->addStretch(1);
    scroll->setWidget(lines);
    layout->addWidget(scroll, 1);

    _ticks.setInterval(kTickMs);
    connect(&_ticks, &QTimer::timeout, this, &StreamHistoryWindow::showReadiness);
    connect(&_history, &StreamHistory::changed, this, &StreamHistoryWindow::historyChanged);
    showHistory();
    // Centres the window on the usable part of the screen: with 1920 × 1080 available from 0,0,
    // the centres 959,539 and 259,279 give the position 700,260.
    move(screen()->availableGeometry().center() - rect().center());
}

void StreamHistoryWindow::showReadiness() {
    const std::vector<ReadinessLine> lines = readinessLines(_readiness());
    for (std::size_t i = 0; i < _lines.size() && i < lines.size(); ++i) {
        const QString shown = lines[i].shown();
        // The mark is part of the text, so a change of ok always changes the text too, and
        // skipping equal texts cannot leave an old colour behind.
        if (_lines[i]->text() == shown)
            continue;
        _lines[i]->setText(shown);
        _lines[i]->setAccessibleName(shown);
        // The mark says it; the amber of the desk's moving parts makes a ✗ stand out too.
        _lines[i]->setForegroundRole(lines[i].ok ? QPalette::WindowText : QPalette::Highlight);
    }
}

void StreamHistoryWindow::showTestPad(const QString& pad) {
    _testPad->setText(pad);
    _testPad->setAccessibleName(pad);
    _testLight->setAccessibleDescription(pad);
}

void StreamHistoryWindow::showEvent(QShowEvent* event) {
    // Changes that came in while the window was hidden were ignored by historyChanged, so the list
    // has to be brought up to date here.
    showHistory();
    _ticks.start();
    QWidget::showEvent(event);
}

void StreamHistoryWindow::hideEvent(QHideEvent* event) {
    _ticks.stop();
    QWidget::hideEvent(event);
}

// A flood of calls changes the history many times between two paints: the list is
// brought up to date once for all of them, and only while it shows.
void StreamHistoryWindow::historyChanged() {
    if (_historyDue || !isVisible())
        return;
    _historyDue = true;
    // Queued, so the refresh runs only once control is back in the event loop, not inside the
    // signal of the history.
    QMetaObject::invokeMethod(this, &StreamHistoryWindow::showHistory, Qt::QueuedConnection);
}

void StreamHistoryWindow::showHistory() {
    // Cleared first, so the next change can queue a refresh again.
    _historyDue = false;
    const int others = _history.others();
    const QString counted = QStringLiteral("andere Anfragen: %1").arg(others);
    _others->setText(counted);
    _others->setAccessibleName(counted);
    _others->setVisible(others > 0);

    const std::deque<StreamEvent>& events = _history.events();
    QWidget* lines = _column->parentWidget();
    // Labels are only added, one per event up to the history's limit. Each new event moves the
    // texts down by one, so label 0 shows the newest.
    while (_events.size() < events.size()) {
        auto* line = new QLabel(lines);
        // A long title wraps within the window instead of running out of it.
        line->setWordWrap(true);
        // With 3 labels the stretch sits at index 3; the new label goes in there and moves the
        // stretch to 4, keeping it last.
        _column->insertWidget(int(_events.size()), line);
        _events.push_back(line);
    }
    for (std::size_t i = 0; i < _events.size(); ++i) {
        const bool shown = i < events.size();
        if (shown) {
            const QString text = events[i].text(_titles);
            _events[i]->setText(text);
            _events[i]->setAccessibleName(text);
        }
        _events[i]->setVisible(shown);
    }
    // A webhook call also restarts the "vor N s" line, which would otherwise lag until the next
    // tick.
    showReadiness();
}
