/*
 * Builds the desk window from its images and wires the controls to the controller and the stream
 * inputs. start() loads every image before it creates anything, so a failed start leaves no
 * half-built desk; from then on a set _window means a running desk. A pad press or bar move goes
 * to the controller first, and refresh() then sets the pad lights from what the controller
 * reports. Both endings, the user's close and stop(), pass through detachWindow(), which clears
 * the widget pointers before the window dies.
 */
#include "desk/DeskSession.h"

#include "desk/DeskKey.h"
#include "desk/DeskSlider.h"
#include "desk/DeskSurface.h"
#include "desk/InfoButton.h"
#include "desk/KnobScale.h"
#include "desk/LightPad.h"
#include "desk/SavePlate.h"
#include "desk/StreamLamp.h"
#include "dmx/Controller.h"
#include "dmx/Fixture.h"

#include <QDir>
#include <QEvent>
#include <QImage>
#include <QScreen>

#include <array>
#include <chrono>
#include <map>

namespace {

// In pad order: entry n - 1 names pad n, both on the desk and in the list handed to ConnectStream,
// so reordering it renames pads without changing what they play.
const QStringList kTitles{
    QStringLiteral("Blaulicht"),
    QStringLiteral("Geschenk 1 Coin"),
    QStringLiteral("Geschenk 2–99 Coins"),
    QStringLiteral("Geschenk 100+ Coins"),
    QStringLiteral("Special"),
    QStringLiteral("Ankündigung"),
    QStringLiteral("Finale"),
    QStringLiteral("Strobo · 1 Sekunde"),
    QStringLiteral("ALLES AUS"),
};
// Same order as kTitles, one colour per pad.
constexpr std::array<QRgb, kPadCount> kAccents = {0x309BFF, 0xFF3341, 0x2BD6A3, 0xB06AFF, 0xFF5BC7,
                                                  0x39DCE6, 0xFFBD39, 0xA5C9FF, 0xFF413E};

// Pad 9 starts nothing the controller could report, so its own press lights it briefly.
constexpr double kAllOffShown = 0.18;
constexpr int kDMXTop = 255;

// The tags also steer behaviour: DeskSlider draws a knob for tag 12, and slider() gives the left
// tag its own lower limit.
constexpr int kLeftTag = 10;
constexpr int kRightTag = 11;
constexpr int kMasterTag = 12;
constexpr int kSaveTag = 13;
constexpr int kInfoTag = 14;

constexpr QSize kWindowSize(920, 532);
const QRect kStreamFrame(744, 26, 138, 32);
// The lamp of the stream inputs, left of "Connect Stream" in the seat the artwork leaves
// it at (724, 42); big enough for its glow.
const QRect kLampFrame(706, 24, 36, 36);
// The knob's scale around its centre (748, 169), out to its longest ticks.
const QRect kScaleFrame(648, 69, 200, 200);
// Shares its centre with kScaleFrame (658 + 90 = 748, 79 + 90 = 169), so the knob sits in the
// middle of its scale; move both together.
const QRect kMasterFrame(658, 79, 180, 180);
// The width of 206 leaves 13 points on either side of the 180 points a bar's cap travels.
const QRect kLeftFrame(645, 334, 206, 36);
const QRect kRightFrame(645, 415, 206, 36);
const QRect kSaveFrame(655, 474, 182, 30);
const QRect kInfoFrame(851, 472, 38, 40);
const QRect kCardFrame(607, 95, 292, 368);

// Pads count from 1, row by row in threes: pad 6 has column 2 and row 1, so it starts at x = 39 +
// 362 = 401, y = 89 + 136 = 225.
QRect padFrame(int32_t pad) {
    return {39 + 181 * ((pad - 1) % 3), 89 + 136 * ((pad - 1) / 3), 170, 124};
}

// What the lamp shows for a status text of the webhook reception; nothing for a text
// that says nothing about it, such as a copied link.
std::optional<StreamLamp::State> receptionState(const QString& text) {
    if (text == QStringLiteral("Empfang AN"))
        return StreamLamp::State::on;
    if (text == QStringLiteral("Empfang AUS") || text == QStringLiteral("Empfang startet …"))
        return StreamLamp::State::off;
    // A bare "Empfang AUS" is an ordinary off; only with " · " and further text behind it does it
    // count as a failure.
    if (text == QStringLiteral("Empfang konnte nicht starten.") ||
        text.startsWith(QStringLiteral("Empfang AUS · ")))
        return StreamLamp::State::failed;
    return std::nullopt;
}

// Seconds on the monotonic clock: a change of the wall clock does not move _offUntil.
double uptime() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// "gewebe", "info", then pad1 … pad9; the first that is missing or damaged is named.
std::optional<std::map<QString, QImage>> loadImages(const std::optional<QString>& project, DeskError* error) {
    QStringList names{QStringLiteral("gewebe"), QStringLiteral("info")};
    for (int32_t pad = 1; pad <= kPadCount; ++pad)
        names << QStringLiteral("pad%1").arg(pad);
    std::map<QString, QImage> images;
    for (const QString& name : names) {
        QImage image;
        if (project)
            image.load(QDir(*project).filePath(name + QStringLiteral(".png")));
        // Still null when there is no project, no such file or no decodable image, so without a
        // project the first name, "gewebe", is the one reported.
        if (image.isNull()) {
            if (error)
                error->description = QStringLiteral("Pultgrafik %1 fehlt oder ist beschädigt.").arg(name);
            return std::nullopt;
        }
        images[name] = image;
    }
    return images;
}

}  // namespace

DeskSession::DeskSession(StreamPorts ports, std::shared_ptr<StreamHistory> history)
    : _ports(ports), _history(std::move(history)) {}

DeskSession::~DeskSession() {
    stop();
}

bool DeskSession::start(const std::optional<QString>& project, Controller& controller,
                        std::function<void()> ended, DeskError* error) {
    // A desk already running keeps its first controller and callback; the new arguments are
    // ignored.
    if (_window)
        return true;
    std::optional<std::map<QString, QImage>> images = loadImages(project, error);
    if (!images)
        return false;
    _controller = &controller;
    _ended = std::move(ended);

    _window =
        std::make_unique<QWidget>(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                               Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    _window->setWindowTitle(QStringLiteral("Korvo Lumdeck"));
    _window->setFixedSize(kWindowSize);
    // Lets eventFilter() see the window's close event, which is how the desk learns that the user
    // ended it.
    _window->installEventFilter(this);

    auto* surface = new DeskSurface(_window.get());
    surface->setGeometry(QRect(QPoint(0, 0), kWindowSize));
    surface->setFabric(images->at(QStringLiteral("gewebe")));
    // The desk itself holds the keyboard focus, and takes it back on every click: no key
    // a streamer holds for push-to-talk may act on a key of the desk. Tab still reaches
    // "Connect Stream".
    surface->setFocusPolicy(Qt::ClickFocus);
    surface->setFocus();

    _stream = std::make_unique<ConnectStream>(controller, kTitles, _ports, _history);
    connect(_stream.get(), &ConnectStream::windowBuilt, this, &DeskSession::streamWindowBuilt);
    connect(_stream.get(), &ConnectStream::historyWindowBuilt, this, &DeskSession::historyWindowBuilt);
    auto* stream = new DeskKey(QStringLiteral("Connect Stream"), surface);
    stream->setGeometry(kStreamFrame);
    connect(stream, &QAbstractButton::clicked, _stream.get(), &ConnectStream::show);

    _lamp = new StreamLamp(surface);
    _lamp->setGeometry(kLampFrame);
    _lamp->setAccessibleName(QStringLiteral("Stream-Anzeige"));
    _lamp->setStatus(QStringLiteral("Empfang AUS"));
    connect(_lamp, &QAbstractButton::clicked, this, &DeskSession::lampClicked);
    connect(_stream.get(), &ConnectStream::webhookStatusChanged, this, &DeskSession::webhookStatusChanged);
    connect(_stream.get(), &ConnectStream::padFired, _lamp, &StreamLamp::flashOnce);

    for (int32_t n = 1; n <= kPadCount; ++n) {
        auto* pad = new LightPad(surface);
        pad->setGeometry(padFrame(n));
        pad->setTag(n);
        pad->setAccessibleName(kTitles[n - 1]);
        pad->setToolTip(kTitles[n - 1]);
        pad->setLegend(images->at(QStringLiteral("pad%1").arg(n)));
        pad->setAccent(QColor::fromRgb(kAccents[n - 1]));
        connect(pad, &LightPad::struck, this, [this, pad] { press(pad); });
        _pads.push_back(pad);
    }

    const Positions positions = controller.positions();
    // Created before the master knob because later siblings lie on top and the two frames overlap.
    _scale = new KnobScale(surface);
    _scale->setGeometry(kScaleFrame);
    // 96 is also the default level of DeskCarryOver. Setting it here sends nothing to the
    // controller, as only tracked() leads to adjust().
    _master = slider(surface, QStringLiteral("Gesamthelligkeit"), kMasterTag, kMasterFrame, 96);
    _left = slider(surface, QStringLiteral("Leiste links"), kLeftTag, kLeftFrame, positions.left);
    // The right bar runs mirrored: a stored position of 200 puts it at 255 - 200 = 55, and
    // adjust() turns it back the same way.
    _right =
        slider(surface, QStringLiteral("Leiste rechts"), kRightTag, kRightFrame, kDMXTop - positions.right);

    auto* save = new SavePlate(QStringLiteral("Default speichern"), surface);
    save->setTag(kSaveTag);
    save->setGeometry(kSaveFrame);
    connect(save, &QPushButton::clicked, this, [this] { this->save(); });
    _save = save;

    auto* info = new InfoButton(surface);
    info->setTag(kInfoTag);
    info->setGeometry(kInfoFrame);
    info->setAccessibleName(QStringLiteral("Produktinfo"));
    info->setToolTip(QStringLiteral("Produktinfo"));
    connect(info, &QAbstractButton::clicked, this, [this] { this->info(); });

    const QImage& card = images->at(QStringLiteral("info"));
    _card = new DeskSurface(surface);
    // The card keeps its proportions inside kCardFrame: a 400 × 400 image becomes 292 × 292 and is
    // then centred in the height of 368.
    QRect fitted(QPoint(0, 0), card.size().scaled(kCardFrame.size(), Qt::KeepAspectRatio));
    fitted.moveCenter(kCardFrame.center());
    _card->setGeometry(fitted);
    _card->setFabric(card);
    _card->hide();

    if (const QScreen* screen = _window->screen())
        _window->move(screen->availableGeometry().center() - _window->rect().center());
    // Shows a pad that was already running before the desk opened.
    refresh();
    return true;
}

DeskSlider* DeskSession::slider(DeskSurface* surface, const QString& name, int tag, const QRect& frame,
                                int value) {
    auto* slider = new DeskSlider(surface);
    slider->setGeometry(frame);
    slider->setTag(tag);
    // The range has to come before the value, since QAbstractSlider clamps to its current range,
    // by default 0 to 99. The left bar stops at 1 instead of 0.
    slider->setRange(tag == kLeftTag ? 1 : 0, kDMXTop);
    slider->setValue(value);
    slider->setAccessibleName(name);
    connect(slider, &DeskSlider::tracked, this, [this, slider] { adjust(slider); });
    return slider;
}

DeskCarryOver DeskSession::carryOver() const {
    // _master is set exactly while the window stands, so it serves as the test for a running desk;
    // otherwise the defaults go out.
    if (!_master)
        return {};
    return {static_cast<uint8_t>(_master->value()), _stream->inputs()};
}

void DeskSession::resume(const DeskCarryOver& carried) {
    if (!_master)
        return;
    _master->setValue(carried.level);
    // setValue() does not emit tracked(), so the controller, stream inputs and lamp are told of
    // the level here.
    masterChanged(carried.level);
    _stream->resume(carried.stream);
}

QWidget* DeskSession::window() const {
    return _window.get();
}

void DeskSession::press(LightPad* sender) {
    _controller->playPad(sender->tag());
    // Pressed at 50.0 s, the all-off pad counts as lit until 50.18 s and goes dark with the first
    // refresh() after that. Pressing another pad ends it at once.
    _offUntil = sender->tag() == padNumber(Pad::allOff) ? uptime() + kAllOffShown : 0;
    refresh();
}

void DeskSession::adjust(DeskSlider* sender) {
    if (sender == _master) {
        masterChanged(static_cast<uint8_t>(sender->value()));
    } else {
        auto value = static_cast<uint8_t>(sender->value() & 0xFF);
        if (sender == _right)
            value = static_cast<uint8_t>(kDMXTop - value);
        // The second argument tells the controller which bar moved: true for the left, false for
        // the right.
        _controller->position(value, sender == _left);
    }
    refresh();
}

void DeskSession::save() {
    const bool saved = _controller->savePositions();
    _save->showOutcome(saved, QString::fromStdString(_controller->saveNotice()));
}

void DeskSession::info() {
    // The card and the controls on the right take turns. The info button is not in the list below,
    // so it stays visible to switch back.
    _card->setHidden(!_card->isHidden());
    const bool hidden = _card->isHidden();
    for (QWidget* control : std::initializer_list<QWidget*>{_save, _right, _left, _master, _scale})
        control->setHidden(!hidden);
}

void DeskSession::webhookStatusChanged(const QString& text) {
    // The lamp is gone once the window is detached, while _stream can outlive it after a close by
    // the user.
    if (!_lamp)
        return;
    // The text is shown in any case, but the lamp's state changes only for one that
    // receptionState() recognises.
    _lamp->setStatus(text);
    if (const std::optional<StreamLamp::State> state = receptionState(text))
        _lamp->setState(*state);
}

void DeskSession::masterChanged(uint8_t level) {
    _controller->brightness(level);
    _stream->setMaster(level);
    _lamp->setMasterOff(level == 0);
}

// While reception is on, the lamp's question is "what came in?"; otherwise it is how to
// switch it on.
void DeskSession::lampClicked() {
    if (_lamp->state() == StreamLamp::State::on)
        _stream->showHistory();
    else
        _stream->show();
}

void DeskSession::showShellReadiness(const ShellReadiness& shell) {
    if (_stream)
        _stream->setShellReadiness(shell);
}

void DeskSession::refresh() {
    if (_controller && _window)
        refresh(_controller->activePad());
}

void DeskSession::refresh(int32_t active) {
    if (!_controller || !_window)
        return;
    const double now = uptime();
    // Every pad is set on each pass, so the one that ran before goes dark without being
    // remembered. The all-off pad may be lit beside the active one.
    for (LightPad* pad : _pads)
        pad->setLit(pad->tag() == active || (_offUntil > now && pad->tag() == padNumber(Pad::allOff)));
    // The bars are locked while the strobe runs; a disabled slider gets no mouse events and draws
    // its cap dimmed.
    const bool strobe = active == padNumber(Pad::strobe);
    _right->setEnabled(!strobe);
    _left->setEnabled(!strobe);
}

bool DeskSession::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _window.get() && event->type() == QEvent::Close)
        windowWillClose();
    // The event is only observed; returning true would keep the window from closing.
    return false;
}

// The user closed the window. The panel's callback then stops this desk and may delete
// it, so nothing here touches the desk after calling it.
void DeskSession::windowWillClose() {
    _stream->stop();
    // Moved into a local first, so the callback survives if it deletes this desk, and it cannot be
    // called a second time.
    const std::function<void()> ended = std::exchange(_ended, nullptr);
    // Deleted once its close has been handled: this runs inside its close event.
    detachWindow()->deleteLater();
    if (ended)
        ended();
}

void DeskSession::stop() {
    // The stream inputs go first, while the controller they were given and the lamp they signal to
    // still exist.
    if (_stream) {
        _stream->stop();
        _stream.reset();
    }
    _ended = nullptr;
    if (_window) {
        // Detached first, so this close is not taken for the user's.
        const std::unique_ptr<QWidget> window(detachWindow());
        window->close();
    }
    _controller = nullptr;
}

// Needs a window. The cleared pointers belong to its children, which Qt deletes along with it; the
// caller takes ownership of the returned window and must delete it.
QWidget* DeskSession::detachWindow() {
    _window->removeEventFilter(this);
    _pads.clear();
    _card = nullptr;
    _left = _right = _master = nullptr;
    _scale = nullptr;
    _save = nullptr;
    _lamp = nullptr;
    return _window.release();
}
