/*
 * Builds the fixed-size panel window and translates between its widgets and plain values. Ports
 * and lamp state come in through showPorts and showState, which refresh the widgets without
 * raising the signals meant for user actions; clicks, choices and slider moves go out as signals,
 * and whoever listens acts on the lamp. The constructor makes the vertical stack first, because
 * the build steps append their rows to it in the order they are called. Sliders and command
 * buttons exist only without the desk, so beside it their pointers stay null.
 */
#include "app/PanelWindow.h"

#include "app/GuideAlert.h"
#include "app/InfoPopup.h"
#include "dmx/SceneEngine.h"
#include "stream/DeskPalette.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("Korvo Lumdeck");
const QString kCredit = QStringLiteral("Ein Lichtpult von Korvo für Live-Streamer");
const QString kContact = QStringLiteral("hallo@korvo.example");
const QString kWebsite = QStringLiteral("https://korvo.example");

// Top of an 8-bit DMX channel. It also mirrors the right bar: slider position and DMX value add up
// to 255.
constexpr int kDMXTop = 255;

QString infoText() {
    return QStringList{
        QStringLiteral("Korvo Lumdeck · Version %1").arg(QStringLiteral(LUMDECK_VERSION)),
        QString(),
        QStringLiteral("Unterstützte Interfaces"),
        QStringLiteral("Eurolite USB-DMX512 PRO Cable Interface (51860122)"),
        QStringLiteral("ENTTEC DMX USB PRO (70304, experimentell)"),
        QString(),
        QStringLiteral("Kontakt"),
        kContact,
        QString(),
        QStringLiteral("Website"),
        kWebsite,
        QString(),
        kCredit,
    }
        .join(QLatin1Char('\n'));
}

// A size of 0 keeps the default font, and bold then has no effect. The label starts without a
// parent; the window takes it over once it is added to one of the window's layouts.
QLabel* label(const QString& text, int pointSize = 0, bool bold = false) {
    auto* label = new QLabel(text);
    if (pointSize > 0) {
        QFont font = label->font();
        font.setPointSize(pointSize);
        font.setBold(bold);
        label->setFont(font);
    }
    return label;
}

// A save notice as the status line shows it, wrapped at its spaces: a path in „…“ too wide
// for a line of its own loses its middle, so the reason after it stays in sight.
QString fitNotice(const QString& notice, const QFontMetrics& metrics, int width) {
    // Only the first quoted path is shortened. The text before it and everything from the closing
    // mark on are put back unchanged, so a long path may end as „/home/…/positions“ with the
    // reason still behind it.
    const qsizetype open = notice.indexOf(QChar(0x201E));
    const qsizetype close = notice.indexOf(QChar(0x201C), open + 1);
    // A notice without a complete pair of marks, the empty one included, passes through as it is.
    if (open < 0 || close < 0)
        return notice;
    const QString path = notice.mid(open + 1, close - open - 1);
    const QString fitted =
        metrics.elidedText(path, Qt::ElideMiddle, width - metrics.horizontalAdvance(notice.mid(close, 2)));
    return notice.left(open + 1) + fitted + notice.mid(close);
}

void enable(std::initializer_list<QWidget*> controls, bool enabled) {
    for (QWidget* control : controls)
        if (control)  // desk mode makes no sliders and no command buttons
            control->setEnabled(enabled);
}

}  // namespace

// The palette has to be set before the build steps run: placeInfoButton draws its icon from the
// content's palette, and buildMenu copies the window's palette into the menus. The build steps
// also need _stack, and their order is the order of the rows from top to bottom.
PanelWindow::PanelWindow(bool deskMode, Positions positions, QString guide, PdfViewerCheck viewers)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      _guide(std::move(guide)),
      _viewers(std::move(viewers)) {
    auto* content = new QWidget;
    // The size is fixed before anything else because placeInfoButton works out its position from
    // the content's width and height.
    content->setFixedSize(560, 445);
    setCentralWidget(content);
    // Ties the window to the size its layout asks for, so the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    setWindowTitle(kTitle);
    // Beside the dark desk the panel takes the desk's colours; without the desk it keeps
    // the system's look.
    if (deskMode)
        setPalette(deskPalette());

    auto* frame = new QVBoxLayout(content);
    frame->setContentsMargins(24, 22, 0, 0);
    _stack = new QVBoxLayout;
    _stack->setSpacing(14);
    frame->addLayout(_stack);
    frame->addStretch(1);

    buildSelection();
    if (deskMode) {
        _stack->addWidget(
            label(QStringLiteral("Beim Verbinden fährt die Lampe dunkel auf ihre Startposition.")));
        row({button(QStringLiteral("Kurzanleitung"), "guide", &PanelWindow::openGuide)});
    } else {
        buildLightControls(positions);
    }
    buildStatus();
    placeInfoButton(content);
    buildMenu();
}

PanelWindow::~PanelWindow() = default;

void PanelWindow::buildSelection() {
    auto* header = new QVBoxLayout;
    header->setSpacing(1);
    header->addWidget(label(kTitle, 25, true));
    header->addWidget(label(kCredit, 12));
    _stack->addLayout(header);

    _stack->addWidget(label(QStringLiteral("Lampe auf A001 und 17-Kanal-Modus stellen.")));

    // The entries keep the order of kInterfaceModels, since an entry's index is what the shell
    // passes to the port list as the model. Sorting them here would select the wrong interface.
    _model = new QComboBox;
    for (const std::string_view model : PortList::kInterfaceModels)
        _model->addItem(QString::fromUtf8(model.data(), static_cast<qsizetype>(model.size())));
    _model->setAccessibleName(QStringLiteral("Interface-Modell"));
    _model->setObjectName(QStringLiteral("model"));
    // QComboBox::activated comes only from the user's choice, not from setCurrentIndex. So
    // setModelIndex and showPorts can change the selection without setting off another scan or
    // selection.
    connect(_model, &QComboBox::activated, this, &PanelWindow::modelChosen);
    QLabel* modelName = label(QStringLiteral("Interface-Modell"));
    modelName->setBuddy(_model);
    row({modelName, _model});

    _port = new QComboBox;
    _port->setAccessibleName(QStringLiteral("Anschluss"));
    // The items change with every scan; the pop-up always fits the longest.
    _port->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    _port->setObjectName(QStringLiteral("port"));
    connect(_port, &QComboBox::activated, this, &PanelWindow::portChosen);
    _rescan = button(QStringLiteral("Neu suchen"), "rescan", &PanelWindow::rescanClicked);
    _connect = button(QStringLiteral("Lampe verbinden"), "connect", &PanelWindow::connectClicked);
    // As wide as the model's label, so both pop-ups start at one edge.
    QLabel* portName = label(QStringLiteral("Anschluss"));
    portName->setFixedWidth(modelName->sizeHint().width());
    portName->setBuddy(_port);
    row({portName, _port, _rescan, _connect});
}

void PanelWindow::buildLightControls(Positions positions) {
    _left = slider(QStringLiteral("Leiste links"), positions.left);
    // The left bar does not go down to 0: raising the minimum also lifts a start value of 0 to 1.
    // The right bar keeps the whole range from 0 to 255.
    _left->setMinimum(1);
    // Built with the plain DMX value first, so the readout starts with the right number; only the
    // handle is mirrored afterwards.
    _right = slider(QStringLiteral("Leiste rechts"), positions.right);
    {
        // Shown inverted: the right end of the slider is DMX value 0.
        const QSignalBlocker quiet(_right);
        // A saved value of 55 puts the handle at 200, and adjust later turns 200 back into 55.
        // With the signals blocked, the start position is not reported as a move.
        _right->setValue(kDMXTop - positions.right);
    }
    _level = slider(QStringLiteral("Helligkeit"), 96);
    _left->setObjectName(QStringLiteral("left"));
    _right->setObjectName(QStringLiteral("right"));
    _level->setObjectName(QStringLiteral("level"));
    _blue = button(QStringLiteral("Licht an · Blau"), "blue", &PanelWindow::lightClicked);
    _flash = button(QStringLiteral("STROBO · %1 s").arg(static_cast<int>(kStrobeSeconds)), "flash",
                    &PanelWindow::flashClicked);
    _off = button(QStringLiteral("ALLES AUS"), "off", &PanelWindow::offClicked);
    // The save button is not kept in a member, so showState never disables it: positions can be
    // saved without a connected lamp and during a strobe.
    row({_blue, _flash, _off,
         button(QStringLiteral("Default speichern"), "save", &PanelWindow::saveClicked)});
}

void PanelWindow::buildStatus() {
    _status = label(QString());
    _status->setWordWrap(true);
    // Word wrap needs a settled width. The save notice below takes the same one, and showState
    // reads it back to decide how much of a path fits.
    _status->setFixedWidth(510);
    _status->setObjectName(QStringLiteral("status"));
    _stack->addWidget(_status);
    _saveStatus = label(QString());
    _saveStatus->setWordWrap(true);
    _saveStatus->setFixedWidth(_status->width());
    _saveStatus->setObjectName(QStringLiteral("saveStatus"));
    _stack->addWidget(_saveStatus);
}

// The button lies outside the layout, as a direct child of the content, and is placed by hand in
// the bottom right corner with margins of 16 and 12 pixels.
void PanelWindow::placeInfoButton(QWidget* content) {
    auto* info = new QToolButton(content);
    info->setObjectName(QStringLiteral("info"));
    info->setAutoRaise(true);
    info->setIcon(InfoPopup::openerIcon(content->palette()));
    info->setIconSize(QSize(20, 20));
    info->setToolTip(QStringLiteral("Produktinfo"));
    info->setAccessibleName(QStringLiteral("Produktinfo"));
    connect(info, &QToolButton::clicked, this, [this, info] { showInfo(info); });
    // Gives the button its final size before its width and height are used for the position.
    info->adjustSize();
    info->move(content->width() - 16 - info->width(), content->height() - 12 - info->height());
}

void PanelWindow::buildMenu() {
    QMenu* program = menuBar()->addMenu(kTitle);
    _keep = program->addAction(QStringLiteral("Verbindung halten"));
    _keep->setCheckable(true);
    // QAction::toggled also answers changes made by code, which is why setKeepConnection blocks
    // the action's signals.
    connect(_keep, &QAction::toggled, this, &PanelWindow::keepConnectionToggled);
    QAction* quit = program->addAction(QStringLiteral("Korvo Lumdeck beenden"));
    // Spelled out: QKeySequence::Quit is empty under Windows' key scheme, and Qt
    // makes Ctrl the Command key on macOS.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Ctrl+Q quits from every window of the program, not only from the panel.
    quit->setShortcutContext(Qt::ApplicationShortcut);
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);
    QMenu* help = menuBar()->addMenu(QStringLiteral("Hilfe"));
    connect(help->addAction(QStringLiteral("Kurzanleitung öffnen")), &QAction::triggered, this,
            &PanelWindow::openGuide);
    // Pop-up windows take no colours from their parent by themselves.
    for (QMenu* menu : {program, help})
        menu->setPalette(palette());
}

// The handler may be a method or one of the window's signals, as a Qt signal is a member function
// too and calling it emits it. The lambda drops the checked flag that clicked carries. The object
// name is a fixed handle independent of the German title.
QPushButton* PanelWindow::button(const QString& title, const char* name, void (PanelWindow::*clicked)()) {
    auto* button = new QPushButton(title);
    button->setObjectName(QString::fromLatin1(name));
    connect(button, &QPushButton::clicked, this, [this, clicked] { (this->*clicked)(); });
    return button;
}

// The views arrive without a parent. Adding the finished row to _stack, which already belongs to
// the content, makes them children of the content, which then deletes them.
void PanelWindow::row(const QList<QWidget*>& views) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    for (QWidget* view : views)
        row->addWidget(view);
    _stack->addLayout(row);
    // Keeps a row at its natural width instead of spreading its widgets across the panel.
    _stack->setAlignment(row, Qt::AlignLeft);
}

QSlider* PanelWindow::slider(const QString& title, int initial) {
    auto* slider = new QSlider(Qt::Horizontal);
    // The range goes before the value: QSlider starts with 0 to 99 and would cut a higher initial
    // value down.
    slider->setRange(0, kDMXTop);
    slider->setValue(initial);
    slider->setFixedWidth(230);
    slider->setAccessibleName(title);
    // Connected after setValue, so the initial value does not reach adjust, which would find no
    // readout for this slider yet and could not tell which of the three it is.
    connect(slider, &QSlider::valueChanged, this, [this, slider] { adjust(slider); });
    QLabel* name = label(title);
    name->setFixedWidth(125);
    name->setBuddy(slider);
    QLabel* readout = label(QString::number(initial));
    readout->setFixedWidth(38);
    _readouts[slider] = readout;
    row({name, slider, readout});
    return slider;
}

int PanelWindow::modelIndex() const {
    return _model->currentIndex();
}

int PanelWindow::portIndex() const {
    return _port->currentIndex();
}

void PanelWindow::setModelIndex(int index) {
    _model->setCurrentIndex(index);
}

// Shows a setting the shell already has. Without the blocker, the tick would come back through
// keepConnectionToggled as if the user had set it.
void PanelWindow::setKeepConnection(bool on) {
    const QSignalBlocker quiet(_keep);
    _keep->setChecked(on);
}

// The items stay in the order given, because portIndex is later used as an index into the same
// list.
void PanelWindow::showPorts(const std::vector<PortItem>& items, int selected) {
    _port->clear();
    for (const PortItem& item : items)
        _port->addItem(QString::fromStdString(item.title));
    // Needed even for the first port: a combo box selects an entry by itself when it fills from
    // empty. An index of -1 leaves nothing selected.
    _port->setCurrentIndex(selected);
}

// Runs at every poll, so it sets each widget from the state alone and keeps no memory of the
// previous call.
void PanelWindow::showState(const PanelState& state) {
    _status->setText(state.status);
    _saveStatus->setText(fitNotice(state.saveNotice, _saveStatus->fontMetrics(), _saveStatus->width()));
    // The tool tip holds the whole notice, including a path that was shortened in the line.
    _saveStatus->setToolTip(state.saveNotice);
    _connect->setText(state.connected ? QStringLiteral("Trennen") : QStringLiteral("Lampe verbinden"));
    // Model and port are locked while connected, so the selection cannot drift away from the open
    // interface. During a strobe the light, level and bars are locked as well, while STROBO and
    // ALLES AUS stay available.
    enable({_rescan, _port, _model}, !state.connected);
    enable({_flash, _off}, state.connected);
    enable({_level, _right, _left, _blue}, state.connected && !state.flashing);
}

void PanelWindow::present() {
    show();
    raise();
    activateWindow();
}

QRect PanelWindow::statusLines() const {
    // From the top of the status to the top of the save notice, plus two text lines: with the tops
    // 30 pixels apart and a line spacing of 16, the height is 30 + 32 = 62.
    const int height = _saveStatus->y() - _status->y() + 2 * _status->fontMetrics().lineSpacing();
    return {_status->mapTo(this, QPoint(0, 0)), QSize(_status->width(), height)};
}

void PanelWindow::openGuide() {
    // The leading colons pick the free function; without them the name would mean this method. It
    // returns a value only when there is something to tell the user.
    if (const std::optional<GuideAlert> failed = ::openGuide(_guide, _viewers))
        alert(failed->message, failed->informative);
}

void PanelWindow::alert(const QString& text, const QString& informativeText) {
    QMessageBox alert(QMessageBox::Warning, kTitle, text, QMessageBox::Ok, this);
    alert.setInformativeText(informativeText);
    // exec runs its own event loop, so timers such as the shell's poll keep firing while the alert
    // is open. Callers must have their state in order before they call.
    alert.exec();
}

// Works as a switch: a call while the info is visible closes it. The popup is made on first use
// and then kept, so the first sender stays its opener.
void PanelWindow::showInfo(QWidget* sender) {
    if (_info && _info->isVisible()) {
        _info->close();
        return;
    }
    if (!_info) {
        _info = new InfoPopup(infoText(), sender);
        _info->setPalette(palette());
    }
    _info->showAtOpener();
}

// Turns a slider position into the DMX value, shows it and reports it. The right slider at 200
// gives 255 - 200 = 55, in the readout and in barMoved alike.
void PanelWindow::adjust(QSlider* sender) {
    int value = sender->value();
    if (sender == _right)
        value = kDMXTop - value;
    _readouts.at(sender)->setNum(value);
    // The slider range of 0 to 255 makes the narrowing to uint8_t lossless. A bar that is not the
    // left one is reported as the right one.
    if (sender == _level)
        Q_EMIT levelMoved(static_cast<uint8_t>(value));
    else
        Q_EMIT barMoved(static_cast<uint8_t>(value), sender == _left);
}
