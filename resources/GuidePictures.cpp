// Build tool: makes the guide's pictures from the program's own windows, so the guide
// never shows an old look: the connection panel ready to connect, the panel and the desk
// where they open on a screen of 1920 × 1080 points, the desk dark and with a pad lit,
// the Connect Stream window with both inputs on, and the Stream-Verlauf after a few
// „Testlicht“ calls; and, drawn here, the way of a webhook link. They are drawn on the offscreen
// platform at two pixels per point, from the built desk images.
//   lumdeck-guide-pictures RESSOURCEN ZIEL
// RESSOURCEN decides desk or panel mode as it does for the program; in panel mode
// there is no desk and no Connect Stream window, so only the panel is drawn.
//
// Nothing reaches outside: the lamp is a sink for frames, the port a file of the tool's
// own, the settings are scratch ones and the bars stand at their built-in positions,
// both stream inputs listen on ports the system picks, and no system bus is asked.

#include "app/PanelWindow.h"
#include "app/Shell.h"
#include "desk/DeskSession.h"
#include "desk/LightPad.h"
#include "stream/ConnectStream.h"
#include "stream/ConnectStreamPanel.h"
#include "stream/StreamHistory.h"

#include "resources/WebhookPath.h"

#include "testing/ScratchSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qreal kPixelsPerPoint = 2;
// The pad lit in the picture: a long scene, so it still runs when the picture is taken.
constexpr int kLitPad = 6;
// The screen the windows open on, in pixels, and what shows of it between them.
constexpr QSize kScreen(1920 * int(kPixelsPerPoint), 1080 * int(kPixelsPerPoint));
constexpr QRgb kDesktop = 0x303238;
constexpr int kDesktopMargin = 12;
// Of the desk beside the panel only its first two columns of pads show: the panel's
// lines stay large enough to read on paper.
constexpr int kDeskShown = 400;

bool fail(const QString& message) {
    std::fprintf(stderr, "lumdeck-guide-pictures: %s\n", qUtf8Printable(message));
    return false;
}

// Runs the event loop until the condition holds, for a generous while at most.
template <typename Condition>
bool settle(Condition condition) {
    const QDeadlineTimer deadline(std::chrono::seconds(30));
    QTimer tick;  // wakes the loop to look again even when nothing else happens
    tick.start(10);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QCoreApplication::processEvents();
    return true;
}

bool savePicture(const QPixmap& picture, const QDir& target, const QString& name) {
    if (picture.devicePixelRatio() != kPixelsPerPoint)
        return fail(QStringLiteral("%1 hat %2 Pixel je Punkt statt %3")
                        .arg(name)
                        .arg(picture.devicePixelRatio())
                        .arg(kPixelsPerPoint));
    const QString file = target.filePath(name + QStringLiteral(".png"));
    if (!picture.save(file))
        return fail(QStringLiteral("%1 lässt sich nicht schreiben").arg(file));
    return true;
}

bool savePicture(QWidget* window, const QDir& target, const QString& name) {
    QCoreApplication::processEvents();
    return savePicture(window->grab(), target, name);
}

// The windows as they stand on the screen, with a little of the desktop around them,
// cut off `shownOfLast` points into the last window.
bool saveScreenPicture(const QList<QWidget*>& windows, const QDir& target, const QString& name,
                       int shownOfLast) {
    QCoreApplication::processEvents();
    QRect area;
    for (const QWidget* window : windows)
        area |= window->frameGeometry();
    area.adjust(-kDesktopMargin, -kDesktopMargin, kDesktopMargin, kDesktopMargin);
    area.setRight(std::min(area.right(), windows.last()->geometry().left() + shownOfLast));
    QPixmap picture(area.size() * kPixelsPerPoint);
    picture.setDevicePixelRatio(kPixelsPerPoint);
    picture.fill(QColor::fromRgb(kDesktop));
    QPainter painter(&picture);
    for (QWidget* window : windows)
        painter.drawPixmap(window->geometry().topLeft() - area.topLeft(), window->grab());
    painter.end();
    return savePicture(picture, target, name);
}

// Takes every frame and shows nothing: the windows are those of a connected lamp.
DMXProOutput frameSink() {
    return {[](const char*) { return ::open("/dev/null", O_WRONLY | O_CLOEXEC); },
            [](int32_t, const uint8_t*) { return 0; }, [](int32_t port) { return ::close(port); }};
}

// The panel would stop at a modal alert (a desk that cannot start) and wait for a
// click that never comes; it is closed and counts as a failure.
class AlertWatch {
public:
    AlertWatch() {
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            if (auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                _text = alert->text();
                alert->reject();
            }
        });
        _timer.start(20);
    }
    const QString& text() const { return _text; }

private:
    QTimer _timer;
    QString _text;
};

LightPad* pad(QWidget* desk, int tag) {
    for (LightPad* pad : desk->findChildren<LightPad*>())
        if (pad->tag() == tag)
            return pad;
    return nullptr;
}

void click(QWidget* widget) {
    const QPointF centre = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(centre);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, centre, global, Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}

bool drawDesk(Shell& panel, const QDir& target) {
    QWidget* desk = panel.desk()->window();
    if (!savePicture(desk, target, QStringLiteral("pult-dunkel")))
        return false;
    LightPad* lit = pad(desk, kLitPad);
    if (!lit)
        return fail(QStringLiteral("das Pult hat kein Feld %1").arg(kLitPad));
    click(lit);
    if (!settle([lit] { return lit->heat() >= 1 && !lit->isDown(); }))
        return fail(QStringLiteral("Feld %1 leuchtet nicht auf").arg(kLitPad));
    return savePicture(desk, target, QStringLiteral("pult-leuchtet"));
}

// What the window shows after „Testlicht“ for one gift, then twice for „Ankündigung“: the
// second call comes while the first still runs and is held back.
bool drawHistory(ConnectStream& stream, const QDir& target) {
    stream.showHistory();
    QWidget* window = stream.historyWindow();
    auto* field = stream.window()->findChild<QComboBox*>(QStringLiteral("field"));
    auto* testLight = window->findChild<QPushButton*>(QStringLiteral("testLight"));
    std::size_t expected = 0;
    for (const int index : {1, 5, 5}) {
        field->setCurrentIndex(index);
        testLight->click();
        ++expected;
        if (!settle([&stream, expected] { return stream.history().events().size() == expected; }))
            return fail(QStringLiteral("„Testlicht“ kommt nicht im Stream-Verlauf an"));
    }
    field->setCurrentIndex(1);
    return savePicture(window, target, QStringLiteral("stream-verlauf"));
}

bool drawConnectStream(Controller& controller, const QStringList& titles, const QDir& target) {
    ConnectStream stream(controller, titles, StreamPorts{0, 0});
    stream.show();
    auto* window = qobject_cast<ConnectStreamPanel*>(stream.window());
    window->previewToggle()->click();
    window->toggle()->click();
    const bool on = settle([window] {
        return window->status()->text() == QStringLiteral("Empfang AN") &&
               window->previewToggle()->isChecked();
    });
    if (!on)
        return fail(QStringLiteral("der Stream-Empfang startet nicht: „%1“, „%2“")
                        .arg(window->status()->text(), window->previewStatus()->text()));
    if (!savePicture(window, target, QStringLiteral("connect-stream")))
        return false;
    // What the shell tells the desk's Connect Stream at every poll.
    stream.setShellReadiness({controller.connected(), false});
    return drawHistory(stream, target);
}

QStringList padTitles(QWidget* desk) {
    QStringList titles;
    for (int tag = 1; tag <= 9; ++tag)
        titles << pad(desk, tag)->accessibleName();
    return titles;
}

bool drawPictures(const QString& resources, const QDir& target) {
    const QTemporaryDir scratch;
    const QString port = QDir(scratch.path()).filePath(QStringLiteral("ttyUSB0"));
    if (!scratch.isValid() || !QFile(port).open(QIODevice::WriteOnly))
        return fail(QStringLiteral("kein Platz für einen Probe-Anschluss"));

    Surroundings surroundings;
    surroundings.ports = [port](int32_t) { return PortMap{{port.toStdString(), 2}}; };
    // Answers as lsof does for a file no program holds open: nothing, status 1.
    surroundings.lsof = QStandardPaths::findExecutable(QStringLiteral("false"));
    surroundings.resources = resources;
    surroundings.systemBus = [] {
        return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"),
                                             QStringLiteral("lumdeck-guide-pictures"));
    };
    Shell panel(frameSink(), std::nullopt, std::move(surroundings));
    panel.applicationDidFinishLaunching();
    if (!savePicture(panel.window(), target, QStringLiteral("fenster")))
        return false;
    if (!panel.deskMode())
        return true;

    const AlertWatch alerts;
    panel.connect();
    if (!panel.desk())
        return fail(QStringLiteral("das Pult öffnet sich nicht: „%1“")
                        .arg(alerts.text().isEmpty() ? QString::fromStdString(panel.controller().status())
                                                     : alerts.text()));
    const bool drawn = saveScreenPicture({panel.window(), panel.desk()->window()}, target,
                                         QStringLiteral("fenster-und-pult"), kDeskShown) &&
                       savePicture(webhookPath(kPixelsPerPoint), target, QStringLiteral("webhook-weg")) &&
                       drawDesk(panel, target) &&
                       drawConnectStream(panel.controller(), padTitles(panel.desk()->window()), target);
    panel.closeConnection();
    return drawn;
}

}  // namespace

int main(int argc, char** argv) {
    const QTemporaryDir platform;
    QFile screen(QDir(platform.path()).filePath(QStringLiteral("screen.json")));
    if (!platform.isValid() || !screen.open(QIODevice::WriteOnly)) {
        fail(QStringLiteral("kein Platz für die Beschreibung des Bildschirms"));
        return 1;
    }
    screen.write(
        QStringLiteral(R"({"screens": [{"name": "Bild", "width": %1, "height": %2, "logicalDpi": 96}]})")
            .arg(kScreen.width())
            .arg(kScreen.height())
            .toUtf8());
    screen.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screen.fileName()));
    qputenv("QT_SCALE_FACTOR", QByteArray::number(kPixelsPerPoint));
    const ScratchSettings settings;
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.size() != 2) {
        std::fputs("Aufruf: lumdeck-guide-pictures RESSOURCEN ZIEL\n", stderr);
        return 2;
    }
    const QDir target(arguments[1]);
    const bool drawn = target.mkpath(QStringLiteral("."))
                           ? drawPictures(arguments[0], target)
                           : fail(QStringLiteral("%1 lässt sich nicht anlegen").arg(target.path()));
    return drawn ? 0 : 1;
}
