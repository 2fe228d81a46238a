#include "app/WindowArrangement.h"
#include "desk/DeskSession.h"
#include "desk/LightPad.h"
#include "dmx/Controller.h"
#include "dmx/DMXProOutput.h"

#include "app/test/ShellRig.h"

#include "testing/Wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

// These run on a screen of 1920 × 1080 points: the offscreen platform's, sized by its
// configuration, and once more on Xvfb for the screenshots.
namespace {

QSettings settings() {
    return QSettings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck"));
}

// The user's drag ends: the window system reports the window's new place.
void dragTo(QWidget* window, QPoint position) {
    window->move(position);
    ASSERT_TRUE(waitUntil([&] { return window->pos() == position; }));
}

// A panel in desk mode on the test lamp, with no window placed by a user yet.
class Arranged : public ::testing::Test {
protected:
    void SetUp() override {
        settings().remove(QStringLiteral("Fenster"));
        ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), kScreen)
            << "run on a screen of 1920 × 1080 points";
    }

    static std::unique_ptr<ShellRig> launched() {
        auto rig = std::make_unique<ShellRig>();
        rig->installDesk(QStringLiteral(LUMDECK_DESK_IMAGES));
        rig->attachLamp();
        rig->streamPorts = {0, 0};
        rig->launch();
        return rig;
    }

    static QWidget* desk(ShellRig& rig) { return rig.shell().desk()->window(); }

    static constexpr QRect kScreen{0, 0, 1920, 1080};
};

TEST_F(Arranged, TheDeskOpensBesideThePanelsStatusAndConnectStreamBesideThePads) {
    const std::unique_ptr<ShellRig> rig = launched();
    QWidget* panel = rig->shell().window();
    ASSERT_TRUE(rig->connect());
    QWidget* desk = this->desk(*rig);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(desk));
    saveWholeScreenScreenshot(QStringLiteral("windows-as-they-open"));

    EXPECT_FALSE(panel->frameGeometry().intersects(desk->frameGeometry()));
    const QRect status = onScreen(rig->control<QLabel>("status"));
    for (const QRect& seen : {panel->frameGeometry(), desk->frameGeometry(), status})
        EXPECT_TRUE(kScreen.contains(seen)) << seen.x() << "," << seen.y();
    EXPECT_FALSE(status.intersects(desk->frameGeometry()));
    EXPECT_LE(std::abs(panel->frameGeometry().left() - (1919 - desk->frameGeometry().right())), 1)
        << "the pair in the middle";

    QWidget* stream = openConnectStream(desk);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stream));
    EXPECT_TRUE(kScreen.contains(stream->frameGeometry()));
    EXPECT_FALSE(stream->frameGeometry().intersects(desk->frameGeometry())) << "beside the desk";
    for (const LightPad* pad : desk->findChildren<LightPad*>())
        EXPECT_FALSE(stream->frameGeometry().intersects(onScreen(pad)))
            << pad->accessibleName().toStdString();
    saveWholeScreenScreenshot(QStringLiteral("windows-with-connect-stream"));
}

// Under Wayland the compositor places every window: nothing is moved, kept or warned about.
TEST_F(Arranged, LeavesThePlacingToACompositorThatDoesIt) {
    settings().setValue(QStringLiteral("Fenster/Hauptfenster"), QPoint(300, 200));
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            // The offscreen platform's own word on every raise, placed or not.
            if (text != QStringLiteral("This plugin does not support raise()"))
                messages << text;
        });
    {
        PanelWindow panel(true, {}, QString());
        WindowArrangement arrangement(panel, true);
        const QPoint panelAt = panel.pos();
        arrangement.presentPanel();
        EXPECT_EQ(panel.pos(), panelAt);

        Controller controller(dmxProOutput);
        DeskSession session({0, 0});
        ASSERT_TRUE(session.start(QStringLiteral(LUMDECK_DESK_IMAGES), controller, [] {}));
        const QPoint deskAt = session.window()->pos();
        arrangement.presentDesk(session);
        EXPECT_EQ(session.window()->pos(), deskAt);
        EXPECT_EQ(panel.pos(), panelAt);
        QWidget* stream = openConnectStream(session.window());
        ASSERT_TRUE(stream);
        // Where it put itself, in the middle; the frame's margins make a point or two.
        const QPoint centred = QPoint(1920 / 2, 1080 / 2) - stream->rect().center();
        EXPECT_LE((stream->pos() - centred).manhattanLength(), 4);
        dragTo(&panel, QPoint(500, 400));
        session.stop();
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(settings().value(QStringLiteral("Fenster/Hauptfenster")).toPoint(), QPoint(300, 200));
    EXPECT_FALSE(settings().contains(QStringLiteral("Fenster/Pult")));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
