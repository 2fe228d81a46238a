/*
 * Builds the main window and ties its controls to a port list, a connection procedure and the
 * Controller for the lamp. Clicks go down to these objects; update, run by a 150 ms poll and after
 * commands, brings their state back into texts and enabled controls. With a desk project among the
 * resources, the panel offers only the connection and a DeskSession does the rest; without one, it
 * has sliders and buttons of its own. applicationDidFinishLaunching makes the widgets and must
 * come before the methods that use them. The desk works on the controller, so it stops before the
 * controller disconnects.
 */
#include "app/Panel.h"

#include "app/InfoPopup.h"
#include "desk/DeskSession.h"
#include "dmx/PositionsFile.h"
#include "dmx/SceneEngine.h"
#include "system/RealtimeRequest.h"
#include "system/SleepObserver.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("Korvo Lumdeck");
const QString kCredit = QStringLiteral("Ein Lichtpult von Korvo für Live-Streamer");
const QString kContact = QStringLiteral("hallo@korvo.example");
const QString kWebsite = QStringLiteral("https://korvo.example");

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

// A size of 0 keeps the default font, and bold counts only together with a size. The label has no
// parent until a layout in the window takes it.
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

// An "i" in a circle, drawn in the text colour so it suits light and dark themes.
QIcon infoIcon(const QPalette& palette) {
    constexpr int size = 20;
    const qreal ratio = qApp->devicePixelRatio();
    // The pixmap is measured in device pixels, the drawing in units of 20: at a ratio of 1.5 it
    // has 30 by 30 pixels, and the coordinates below stay the same.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette.color(QPalette::WindowText);
    painter.setPen(QPen(ink, 1.6));
    painter.drawEllipse(QRectF(1.5, 1.5, size - 3, size - 3));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawEllipse(QRectF(size / 2.0 - 1.2, 5.2, 2.4, 2.4));
    painter.drawRoundedRect(QRectF(size / 2.0 - 1.0, 8.8, 2.0, 6.4), 0.8, 0.8);
    return QIcon(pixmap);
}

void enable(std::initializer_list<QWidget*> controls, bool enabled) {
    for (QWidget* control : controls)
        if (control)  // desk mode makes no sliders and no command buttons
            control->setEnabled(enabled);
}

}  // namespace

Panel::Panel(DMXProOutput adapter, PanelSurroundings surroundings)
    : Panel(adapter, defaultPositionsPath(), std::move(surroundings)) {}

// Members are initialised in the order of their declaration, not of this list. _controller must
// come before _adapter and _profileURL, or it would be built from values already moved away, and
// _surroundings before _ports and _procedure, which read from it.
Panel::Panel(DMXProOutput adapter, std::optional<std::filesystem::path> profileURL,
             PanelSurroundings surroundings)
    : _controller(std::make_unique<Controller>(adapter, profileURL)),
      _adapter(std::move(adapter)),
      _profileURL(std::move(profileURL)),
      _surroundings(std::move(surroundings)),
      _ports(_surroundings.ports),
      _procedure(*this, BusyCheck(_surroundings.lsof)) {}

Panel::~Panel() = default;

void Panel::changedModel() {
    _ports.changedModel(_model->currentIndex());
    showPorts();
}

void Panel::refreshPorts() {
    _ports.refreshPorts();
    showPorts();
}

void Panel::selectedPort() {
    _ports.selectedPort(_port->currentIndex());
    showPortHint();
}

std::optional<QString> Panel::selectedPath() const {
    if (const std::optional<std::string> path = _ports.selectedPath())
        return QString::fromStdString(*path);
    return std::nullopt;
}

// Refills the pop-up completely, so that its row numbers match the indexes of _ports.items();
// selectedPort hands the row straight back to the list.
void Panel::showPorts() {
    _port->clear();
    for (const PortItem& item : _ports.items())
        _port->addItem(QString::fromStdString(item.title));
    _port->setCurrentIndex(_ports.selectedIndex());
    showPortHint();
}

// While _connectionHint holds a text, update shows it instead of the controller's status.
void Panel::showPortHint() {
    _connectionHint = QString::fromStdString(_ports.hint());
    update();
}

void Panel::openGuide() {
    const QString guide = QDir(_surroundings.resources).filePath(QStringLiteral("Kurzanleitung.pdf"));
    if (QFileInfo(guide).isFile() && QDesktopServices::openUrl(QUrl::fromLocalFile(guide)))
        return;
    QMessageBox alert(QMessageBox::Warning, kTitle,
                      QStringLiteral("Die Kurzanleitung konnte nicht geöffnet werden."), QMessageBox::Ok,
                      _window.get());
    alert.setInformativeText(
        QStringLiteral("Bitte Korvo Lumdeck mit dem Installationspaket erneut installieren."));
    alert.exec();
}

// The button is the connection's context, so the calls into the panel end with it. Like the
// labels, it gets its parent from the layout.
QPushButton* Panel::button(const QString& title, void (Panel::*action)()) {
    auto* button = new QPushButton(title);
    QObject::connect(button, &QPushButton::clicked, button, [this, action] { (this->*action)(); });
    return button;
}

void Panel::row(const QList<QWidget*>& views) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    for (QWidget* view : views)
        row->addWidget(view);
    _stack->addLayout(row);
    // Without the alignment the row would be stretched over the full width of the stack.
    _stack->setAlignment(row, Qt::AlignLeft);
}

QSlider* Panel::slider(const QString& title, int initial) {
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, kDMXTop);
    slider->setValue(initial);
    slider->setFixedWidth(230);
    slider->setAccessibleName(title);
    // Connected after setValue, so the initial value is not sent to the controller as if the user
    // had moved the slider.
    QObject::connect(slider, &QSlider::valueChanged, slider, [this, slider] { adjust(slider); });
    QLabel* name = label(title);
    name->setFixedWidth(125);
    name->setBuddy(slider);
    QLabel* readout = label(QString::number(initial));
    readout->setFixedWidth(38);
    // adjust looks the readout up with at, which throws for a slider that is not entered here.
    _readouts[slider] = readout;
    row({name, slider, readout});
    return slider;
}

// The same button opens and closes the bubble. It is made at the first click and then reused, so
// the first sender stays its parent and its reference for placing.
void Panel::showInfo(QWidget* sender) {
    if (_info && _info->isVisible()) {
        _info->close();
        return;
    }
    if (!_info)
        _info = new InfoPopup(infoText(), sender);
    _info->showAtOpener();
}

void Panel::applicationDidFinishLaunching() {
    // The title bar's buttons are listed one by one, which leaves out maximising; the window has a
    // fixed size.
    _window =
        std::make_unique<QMainWindow>(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                   Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    auto* content = new QWidget;
    content->setFixedSize(560, 445);
    _window->setCentralWidget(content);
    _window->layout()->setSizeConstraint(QLayout::SetFixedSize);

    const QDir resources(_surroundings.resources);
    // This directory alone decides on desk mode. It is looked up once here, and the controls built
    // below follow from it.
    if (QFileInfo(resources.filePath(QStringLiteral("lumdeck"))).isDir())
        _deskProject = resources.filePath(QStringLiteral("lumdeck"));

    _window->setWindowTitle(kTitle);

    auto* frame = new QVBoxLayout(content);
    frame->setContentsMargins(24, 22, 0, 0);
    _stack = new QVBoxLayout;
    _stack->setSpacing(14);
    frame->addLayout(_stack);
    // Takes up the spare height, so the rows stay together at the top.
    frame->addStretch(1);

    auto* header = new QVBoxLayout;
    header->setSpacing(1);
    header->addWidget(label(kTitle, 25, true));
    header->addWidget(label(kCredit, 12));
    _stack->addLayout(header);

    _stack->addWidget(label(QStringLiteral("Lampe auf A001 und 17-Kanal-Modus stellen.")));

    _model = new QComboBox;
    // A string_view need not end in a null character, so its length is passed along.
    for (const std::string_view model : PortList::kInterfaceModels)
        _model->addItem(QString::fromUtf8(model.data(), static_cast<qsizetype>(model.size())));
    _model->setAccessibleName(QStringLiteral("Interface-Modell"));
    _model->setObjectName(QStringLiteral("model"));
    // activated comes only from the user's choice, so the setCurrentIndex in showPorts does not
    // lead back into these handlers.
    QObject::connect(_model, &QComboBox::activated, _model, [this] { changedModel(); });
    row({label(QStringLiteral("Interface-Modell")), _model});

    _port = new QComboBox;
    // The items change with every scan; the pop-up always fits the longest.
    _port->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    _port->setObjectName(QStringLiteral("port"));
    QObject::connect(_port, &QComboBox::activated, _port, [this] { selectedPort(); });
    _rescan = button(QStringLiteral("Neu suchen"), &Panel::refreshPorts);
    _connect = button(QStringLiteral("Lampe verbinden"), &Panel::connect);
    _rescan->setObjectName(QStringLiteral("rescan"));
    _connect->setObjectName(QStringLiteral("connect"));
    row({_port, _rescan, _connect});

    if (_deskProject) {
        _stack->addWidget(
            label(QStringLiteral("Beim Verbinden fährt die Lampe dunkel auf ihre Startposition.")));
        row({button(QStringLiteral("Kurzanleitung"), &Panel::openGuide)});
    } else {
        const Positions positions = _controller->positions();
        _left = slider(QStringLiteral("Leiste links"), positions.left);
        // The slider is already connected, so raising the minimum can move it: a saved 0 would
        // become 1 and go to the controller through adjust.
        _left->setMinimum(1);
        _right = slider(QStringLiteral("Leiste rechts"), positions.right);
        {
            // Shown inverted: the right end of the slider is DMX value 0.
            const QSignalBlocker quiet(_right);
            _right->setValue(kDMXTop - positions.right);
        }
        _level = slider(QStringLiteral("Helligkeit"), 96);
        _left->setObjectName(QStringLiteral("left"));
        _right->setObjectName(QStringLiteral("right"));
        _level->setObjectName(QStringLiteral("level"));
        _blue = button(QStringLiteral("Licht an · Blau"), &Panel::light);
        _flash = button(QStringLiteral("STROBO · %1 s").arg(static_cast<int>(kStrobeSeconds)), &Panel::flash);
        _off = button(QStringLiteral("ALLES AUS"), &Panel::off);
        QPushButton* save = button(QStringLiteral("Default speichern"), &Panel::saveDefault);
        _blue->setObjectName(QStringLiteral("blue"));
        _flash->setObjectName(QStringLiteral("flash"));
        _off->setObjectName(QStringLiteral("off"));
        save->setObjectName(QStringLiteral("save"));
        row({_blue, _flash, _off, save});
    }

    _status = label(QString());
    _status->setWordWrap(true);
    _status->setFixedWidth(510);
    _status->setObjectName(QStringLiteral("status"));
    _stack->addWidget(_status);
    _saveStatus = label(QString());
    _saveStatus->setObjectName(QStringLiteral("saveStatus"));
    _stack->addWidget(_saveStatus);

    placeInfoButton(content);

    // Has to wait until the widgets exist, because it ends in update, which writes to both status
    // labels and the connect button without checking them.
    refreshPorts();

    auto* poll = new QTimer(_window.get());
    // Picks up what no click announces, such as the end of a strobe or a lost connection. The
    // timer belongs to the window and ends with it.
    QObject::connect(poll, &QTimer::timeout, poll, [this] { update(); });
    poll->start(150);

    _sleepObserver = std::make_unique<SleepObserver>(_surroundings.systemBus(), [this] { sleep(); });
    askForRealtime();
    // Reached by closing the last window as well as by the menu's quit, so both disconnect the
    // lamp through the same handler.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, _window.get(),
                     [this] { applicationWillTerminate(); });
    // Closing the last window quits, and quitting leaves the lamp dark.
    QApplication::setQuitOnLastWindowClosed(true);

    buildMenu();
    // Centring uses the window's size, so that has to be settled first.
    _window->adjustSize();
    if (const QScreen* screen = _window->screen())
        _window->move(screen->availableGeometry().center() - _window->rect().center());
    _window->show();
    _window->raise();
    _window->activateWindow();
}

void Panel::placeInfoButton(QWidget* content) {
    auto* info = new QToolButton(content);
    info->setObjectName(QStringLiteral("info"));
    info->setAutoRaise(true);
    info->setIcon(infoIcon(content->palette()));
    info->setIconSize(QSize(20, 20));
    info->setToolTip(QStringLiteral("Produktinfo"));
    info->setAccessibleName(QStringLiteral("Produktinfo"));
    QObject::connect(info, &QToolButton::clicked, info, [this, info] { showInfo(info); });
    info->adjustSize();
    // Placed by hand, outside the layout, which works because the content's size is fixed. A
    // button of 28 by 28 lands at x 560 - 16 - 28 = 516 and y 445 - 12 - 28 = 405. Its size must
    // be adjusted before this.
    info->move(content->width() - 16 - info->width(), content->height() - 12 - info->height());
}

void Panel::buildMenu() {
    QMenu* program = _window->menuBar()->addMenu(kTitle);
    QAction* quit = program->addAction(QStringLiteral("Korvo Lumdeck beenden"));
    // Spelled out: QKeySequence::Quit is empty under Windows' key scheme, and Qt
    // makes Ctrl the Command key on macOS.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Ctrl+Q quits from every window of the program, not only from the panel.
    quit->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);
    QMenu* help = _window->menuBar()->addMenu(QStringLiteral("Hilfe"));
    QObject::connect(help->addAction(QStringLiteral("Kurzanleitung öffnen")), &QAction::triggered,
                     _window.get(), [this] { openGuide(); });
}

void Panel::update() {
    // Comes first, so that a desk whose connection was lost is closed and not refreshed once more.
    if (_desk && !_controller->connected())
        stopDesk();
    if (_desk)
        _desk->refresh();
    // Read only now, since stopDesk above may just have disconnected.
    const bool connected = _controller->connected();
    const bool flashing = _controller->flashing();
    _status->setText(_connectionHint.value_or(QString::fromStdString(_controller->status())));
    _saveStatus->setText(QString::fromStdString(_controller->saveNotice()));
    _connect->setText(connected ? QStringLiteral("Trennen") : QStringLiteral("Lampe verbinden"));
    // Model and port are fixed while connected; changing them takes a disconnect first.
    enable({_rescan, _port, _model}, !connected);
    // These two need only the connection, so ALLES AUS stays within reach during a strobe, while
    // the controls below wait for its end.
    enable({_flash, _off}, connected);
    enable({_level, _right, _left, _blue}, connected && !flashing);
}

// One button serves both directions; update changes its text to match.
void Panel::connect() {
    _procedure.run();
}

// Runs for every change of value, by mouse, keys or code, and shows the DMX value rather than the
// handle's place: the right slider at 0 reads 255.
void Panel::adjust(QSlider* sender) {
    int value = sender->value();
    if (sender == _right)
        value = kDMXTop - value;
    _readouts.at(sender)->setNum(value);
    // The slider's range of 0 to 255 makes the casts to uint8_t lossless, also after the
    // inversion.
    if (sender == _level)
        _controller->brightness(static_cast<uint8_t>(value));
    else if (sender == _left)
        _controller->position(static_cast<uint8_t>(value), true);
    else if (sender == _right)
        _controller->position(static_cast<uint8_t>(value), false);
}

// Like the other commands, updates at once, so the result does not wait up to 150 ms for the poll.
void Panel::saveDefault() {
    _controller->savePositions();
    update();
}

void Panel::light() {
    _controller->blue();
    update();
}

void Panel::flash() {
    _controller->strobe();
    update();
}

void Panel::off() {
    _controller->off();
    update();
}

// The common way out for sleep, quitting, a lost connection, a failed start and the desk's own
// callback. Without a desk it just disconnects, so callers need not ask which mode is on.
void Panel::stopDesk() {
    if (_desk) {
        _desk->stop();
        _desk.reset();
    }
    _controller->disconnect();
}

void Panel::prepareController() {
    // Nothing of the previous connection carries over: the new controller starts
    // from the saved positions.
    _controller = std::make_unique<Controller>(_adapter, _profileURL);
    askForRealtime();
}

// The request is tied to the output thread of one controller, so each new controller needs a new
// request.
void Panel::askForRealtime() {
    _realtime = std::make_unique<RealtimeRequest>(_surroundings.systemBus(), _controller->outputThreadId());
}

void Panel::startDesk() {
    _desk = std::make_unique<DeskSession>();
    // The callback holds the panel weakly: a call that comes after the panel's end finds nothing
    // to lock and does nothing.
    const std::weak_ptr<Panel> panel = _lifetime;
    DeskError error;
    const bool started = _desk->start(
        _deskProject, *_controller,
        [panel] {
            if (const std::shared_ptr<Panel> alive = panel.lock())
                alive->stopDesk();
        },
        &error);
    if (started) {
        QWidget* window = _desk->window();
        window->show();
        window->raise();
        window->activateWindow();
        return;
    }
    // Must come before the alert, whose exec runs an event loop of its own: the poll goes on in
    // it, and update would refresh a desk that never started.
    stopDesk();
    QMessageBox alert(QMessageBox::Warning, kTitle, error.description, QMessageBox::Ok, _window.get());
    alert.exec();
}

// Only disconnects; nothing here takes the connection up again after waking.
void Panel::sleep() {
    stopDesk();
}

void Panel::applicationWillTerminate() {
    stopDesk();
}
