/*
 * Drives the panel the way a user does, with mouse clicks and keys, and checks its texts, which
 * controls are enabled, the notices and the values that reach the lamp. Most tests build a
 * ShellRig, prepare its files, launch the shell and then look controls up by object name; frames
 * received by the rig's lamp show what was really sent. A "lumdeck" folder in the rig's resources,
 * made before launch, turns on the desk mode, in which the panel has no light controls. One test
 * builds a PanelWindow on its own and hands it a state directly.
 */
#include "app/InfoPopup.h"
#include "app/PanelWindow.h"
#include "stream/DeskPalette.h"
#include "dmx/PositionsFile.h"

#include "app/test/GuideViewer.h"
#include "app/test/ShellRig.h"

#include "testing/Wait.h"

#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>

namespace {

using Enabled = std::map<std::string, bool>;

// Collects the enabled flag of the twelve controls under their object names, so that one
// comparison covers them all and a failure prints both maps. The lookups are dereferenced
// unchecked, so this fits only the panel without the desk: in desk mode button("blue") and others
// are null.
Enabled enabledControls(const ShellRig& rig) {
    Enabled enabled;
    for (const char* name : {"connect", "rescan", "blue", "flash", "off", "save"})
        enabled[name] = rig.button(name)->isEnabled();
    for (const char* name : {"port", "model"})
        enabled[name] = rig.combo(name)->isEnabled();
    for (const char* name : {"left", "right", "level"})
        enabled[name] = rig.slider(name)->isEnabled();
    enabled["info"] = rig.control<QToolButton>("info")->isEnabled();
    return enabled;
}

// The rule behind the enabled controls. Port, model and rescan are open only while disconnected;
// the controls that change the look need a connection and no running strobe. With (true, true),
// for example, "flash" and "off" stay on while "blue", "left", "right" and "level" go off.
// "connect" is on in every state because the same button also disconnects.
Enabled expectedWhen(bool connected, bool flashing) {
    const bool looks = connected && !flashing;
    return {{"connect", true},    {"rescan", !connected}, {"port", !connected}, {"model", !connected},
            {"flash", connected}, {"off", connected},     {"level", looks},     {"right", looks},
            {"left", looks},      {"blue", looks},        {"save", true},       {"info", true}};
}

// The x of a widget counts from its parent's left edge, so it compares only with boxes under the
// same parent.
int model_x(const ShellRig& rig) {
    return rig.combo("model")->x();
}

TEST(Panel, WindowMenusAndTexts) {
    // Nothing is put into the resources before launch, so this is the panel without the desk.
    ShellRig rig;
    Shell& shell = rig.launch();
    QMainWindow* window = shell.window();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Korvo Lumdeck"));
    EXPECT_EQ(window->centralWidget()->size(), QSize(560, 445));
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->isVisible());

    // Labels are checked by their text alone, so they may move within the window without breaking
    // the test.
    QStringList texts;
    for (const QLabel* label : window->findChildren<QLabel*>())
        texts << label->text();
    for (const char* text : {"Korvo Lumdeck", "Lampe auf A001 und 17-Kanal-Modus stellen.",
                             "Interface-Modell", "Anschluss", "Leiste links", "Leiste rechts", "Helligkeit"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    EXPECT_EQ(rig.combo("port")->accessibleName(), QStringLiteral("Anschluss"));
    EXPECT_EQ(rig.combo("port")->x(), model_x(rig)) << "both pop-ups start at one edge";
    EXPECT_NE(window->palette().color(QPalette::Window), deskPalette().color(QPalette::Window))
        << "without the desk the panel keeps the system's look";
    EXPECT_EQ(rig.button("blue")->text(), QStringLiteral("Licht an · Blau"));
    EXPECT_EQ(rig.button("flash")->text(), QStringLiteral("STROBO · 1 s"));
    EXPECT_EQ(rig.button("off")->text(), QStringLiteral("ALLES AUS"));
    EXPECT_EQ(rig.button("save")->text(), QStringLiteral("Default speichern"));
    EXPECT_EQ(rig.button("rescan")->text(), QStringLiteral("Neu suchen"));
    QComboBox* model = rig.combo("model");
    ASSERT_EQ(model->count(), 2);
    EXPECT_EQ(model->itemText(0), QStringLiteral("Eurolite 51860122"));
    EXPECT_EQ(model->itemText(1), QStringLiteral("ENTTEC DMX USB PRO 70304 (experimentell)"));
    EXPECT_EQ(model->accessibleName(), QStringLiteral("Interface-Modell"));

    const QList<QAction*> menus = window->menuBar()->actions();
    // The counts are asserted before the entries are indexed, so a missing menu ends the test
    // instead of reading past the list.
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("Korvo Lumdeck"));
    ASSERT_EQ(menus[0]->menu()->actions().size(), 2);
    QAction* keep = menus[0]->menu()->actions()[0];
    EXPECT_EQ(keep->text(), QStringLiteral("Verbindung halten"));
    EXPECT_TRUE(keep->isCheckable());
    EXPECT_FALSE(keep->isChecked()) << "off until the user turns it on";
    QAction* quit = menus[0]->menu()->actions()[1];
    EXPECT_EQ(quit->text(), QStringLiteral("Korvo Lumdeck beenden"));
    EXPECT_EQ(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(menus[1]->text(), QStringLiteral("Hilfe"));
    ASSERT_EQ(menus[1]->menu()->actions().size(), 1);
    EXPECT_EQ(menus[1]->menu()->actions()[0]->text(), QStringLiteral("Kurzanleitung öffnen"));
}

TEST(Panel, StatesAndEnabling) {
    // One walk through the states: no port, port found, connected, flashing, connected again,
    // disconnected. Each step starts from the state the one before left, so the order matters.
    ShellRig rig;
    rig.launch();
    EXPECT_EQ(rig.portItems(), QStringList{QStringLiteral("Kein Anschluss gefunden")});
    EXPECT_EQ(rig.status(), QStringLiteral("Interface per USB anschließen und „Neu suchen“ wählen."));
    EXPECT_EQ(rig.button("connect")->text(), QStringLiteral("Lampe verbinden"));
    EXPECT_EQ(enabledControls(rig), expectedWhen(false, false));
    saveScreenshot(rig.shell().window(), QStringLiteral("panel-disconnected"));

    // Attached only after launch, so the panel starts without a port and has to find this one
    // through the rescan button.
    rig.attachLamp();
    QTest::mouseClick(rig.button("rescan"), Qt::LeftButton);
    EXPECT_EQ(rig.status(), QStringLiteral("USB-Modellname erkannt."));
    ASSERT_TRUE(rig.connect());
    EXPECT_EQ(rig.button("connect")->text(), QStringLiteral("Trennen"));
    EXPECT_EQ(rig.status(), QStringLiteral("Verbunden · dunkel · DMX links 96 / rechts 136"));
    EXPECT_EQ(enabledControls(rig), expectedWhen(true, false));
    saveScreenshot(rig.shell().window(), QStringLiteral("panel-connected"));

    QTest::mouseClick(rig.button("flash"), Qt::LeftButton);
    EXPECT_EQ(rig.status(), QStringLiteral("STROBO aktiv · DMX links 96 / rechts 136"));
    EXPECT_EQ(enabledControls(rig), expectedWhen(true, true));
    saveScreenshot(rig.shell().window(), QStringLiteral("panel-flashing"));

    // The poll picks up the end of the strobe by itself.
    EXPECT_TRUE(waitUntil([&] { return rig.button("blue")->isEnabled(); }));
    // The strobe's end must bring back exactly the controls it had locked, with the connection
    // still up.
    EXPECT_EQ(enabledControls(rig), expectedWhen(true, false));

    QTest::mouseClick(rig.button("connect"), Qt::LeftButton);
    // The bars were never moved, so the dark command carries the start positions 96 and 136: going
    // dark must not swing the lamp.
    EXPECT_TRUE(rig.endedDark(96, 136));
    EXPECT_EQ(rig.status(), QStringLiteral("Getrennt · Dunkelbefehl gesendet"));
    EXPECT_EQ(enabledControls(rig), expectedWhen(false, false));
}

TEST(Panel, SavedPositionsShowOnTheSliders) {
    ShellRig rig;
    // Written before launch, since the sliders take their start values from this file.
    ASSERT_EQ(writePositions(rig.profile(), {40, 200}), std::nullopt);
    rig.launch();
    EXPECT_EQ(rig.slider("left")->value(), 40);
    EXPECT_EQ(rig.readout("left"), QStringLiteral("40"));
    // The right slider runs the other way: its position is 255 minus the DMX value, here 255 - 200
    // = 55, while the readout shows the DMX value itself.
    EXPECT_EQ(rig.slider("right")->value(), 55);
    EXPECT_EQ(rig.readout("right"), QStringLiteral("200"));
    EXPECT_EQ(rig.slider("level")->value(), 96);
    EXPECT_EQ(rig.readout("level"), QStringLiteral("96"));
    // The left bar's value never goes below 1, and the slider's own minimum enforces that.
    EXPECT_EQ(rig.slider("left")->minimum(), 1);

    rig.attachLamp();
    // The lamp came after launch, so the port list has to be read again before connecting.
    rig.shell().refreshPorts();
    ASSERT_TRUE(rig.connect());
    // The very first frame must carry the saved positions already; otherwise the lamp would first
    // travel to some other place. Channel 1 is the left bar, channel 3 the right one, not inverted
    // here.
    const auto first = rig.lamp.waitForFrame(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->channel(1), 40);
    EXPECT_EQ(first->channel(3), 200);
}

TEST(Panel, SavingShowsTheNotice) {
    ShellRig rig;
    rig.attachLamp();
    rig.launch();
    ASSERT_TRUE(rig.connect());
    QTest::mouseClick(rig.button("save"), Qt::LeftButton);
    EXPECT_EQ(rig.control<QLabel>("saveStatus")->text(),
              QStringLiteral("Default gespeichert · links 96 / rechts 136"));
    // Read back from disk, so the notice is not taken at its word. No slider was touched, so the
    // values are the defaults 96 and 136.
    EXPECT_EQ(readPositions(rig.profile()), (Positions{96, 136}));
}

// A failed save's notice names a file and then the reason: the line shows all of the
// reason, wrapped, and a path too long for it loses its middle.
TEST(Panel, AFailedSaveShowsItsWholeReason) {
    // Starts with the closing quote of the file name, so that path + reason continues the notice's
    // opening part without a gap.
    const QString reason = QStringLiteral("“ lässt sich nicht ersetzen (Ist ein Verzeichnis)");
    const QString shortPath = QStringLiteral("/home/alex/.config/MiniSpider FX/Defaultposition.plist");
    // 11 + 6 × 27 + 21 = 194 characters, too long for the line even when it is wrapped.
    const QString longPath = QStringLiteral("/home/alex/") + QStringLiteral("ein-sehr-langer-ordnername/").repeated(6) +
                             QStringLiteral("Defaultposition.plist");
    for (const QString& path : {shortPath, longPath}) {
        SCOPED_TRACE(path.toStdString());
        const bool isLong = path == longPath;
        // A panel without a shell: the notice comes in through showState(), so no save has to fail
        // on disk and both paths can be made up.
        PanelWindow panel(false, {96, 136}, QString());
        const QString notice = QStringLiteral("Speichern fehlgeschlagen · Datei „") + path + reason;
        panel.showState({.connected = true, .status = QStringLiteral("Verbunden"), .saveNotice = notice});
        panel.show();
        const auto* line = panel.findChild<QLabel*>(QStringLiteral("saveStatus"));
        EXPECT_TRUE(line->text().endsWith(reason)) << line->text().toStdString();
        EXPECT_TRUE(line->text().startsWith(QStringLiteral("Speichern fehlgeschlagen · Datei „")));
        // Holds both ways: the short path must appear unchanged, and the long one must not.
        EXPECT_EQ(line->text() == notice, path == shortPath) << "only the long path is shortened";
        // Measures the shown text wrapped at the label's real width. The 1000 is only generous
        // room downwards, so the height that comes back is what the text needs, not what the label
        // has.
        const QRect needs = line->fontMetrics().boundingRect(QRect(0, 0, line->width(), 1000),
                                                             Qt::TextWordWrap, line->text());
        // Wrapping breaks only between words, so a single piece wider than the label would show up
        // here as too much width.
        EXPECT_LE(needs.width(), line->width());
        EXPECT_LE(needs.height(), line->height()) << "every line in sight";
        EXPECT_LE(needs.height(), 3 * line->fontMetrics().lineSpacing());
        // The tooltip keeps the full notice, so the middle of a shortened path can still be read.
        EXPECT_EQ(line->toolTip(), notice);
        saveScreenshot(&panel, isLong ? QStringLiteral("panel-save-failed-long-path") : QStringLiteral("panel-save-failed"));
    }
}

// One key press on one slider and what must come of it. Home moves a slider to its minimum and End
// to its maximum, whatever value that stands for.
struct SliderCase {
    const char* slider;
    Qt::Key key;
    int value;    // the value the controller gets and the readout shows
    int channel;  // where the lamp shows it (with the blue light on)
};

// GoogleTest finds this by argument type and prints it in failures, instead of the raw bytes of
// the struct.
void PrintTo(const SliderCase& slider, std::ostream* out) {
    *out << slider.slider << " to " << slider.value;
}

// Has nothing of its own; TEST_P needs a fixture class that carries the parameter type.
class PanelSliders : public ::testing::TestWithParam<SliderCase> {};

TEST_P(PanelSliders, ReachTheLampAndTheReadout) {
    const SliderCase& slider = GetParam();
    ShellRig rig;
    rig.attachLamp();
    rig.launch();
    ASSERT_TRUE(rig.connect());
    // The light must be on first: in the dark, channel 6 would not show the level.
    QTest::mouseClick(rig.button("blue"), Qt::LeftButton);

    QTest::keyClick(rig.slider(slider.slider), slider.key);
    EXPECT_EQ(rig.readout(slider.slider), QString::number(slider.value));
    // The readout changes at once, but the frame with the new value arrives later, so the newest
    // frame is looked at again and again until it matches or the wait runs out.
    EXPECT_TRUE(waitUntil([&] {
        const auto frames = rig.lamp.frames();
        return frames.back().channel(slider.channel) == slider.value;
    }));
}

// Both ends of each slider. For "right", End puts the slider at 255 and so sends 255 - 255 = 0,
// and Home sends 255 - 0 = 255.
INSTANTIATE_TEST_SUITE_P(Ends, PanelSliders,
                         ::testing::Values(SliderCase{"right", Qt::Key_End, 0, 3},  // shown inverted
                                           SliderCase{"right", Qt::Key_Home, 255, 3},
                                           SliderCase{"left", Qt::Key_Home, 1, 1},  // never below 1
                                           SliderCase{"left", Qt::Key_End, 255, 1},
                                           SliderCase{"level", Qt::Key_Home, 0, 6},
                                           SliderCase{"level", Qt::Key_End, 255, 6}),
                         [](const auto& info) {
                             // Gives names such as "rightTo0". They must be unique and free of
                             // special characters, which holds as long as no slider is listed
                             // twice with the same value.
                             return std::string(info.param.slider) + "To" + std::to_string(info.param.value);
                         });

TEST(Panel, InfoButtonTogglesTheProductInfo) {
    ShellRig rig;
    Shell& shell = rig.launch();
    auto* info = rig.control<QToolButton>("info");
    EXPECT_EQ(info->toolTip(), QStringLiteral("Produktinfo"));
    EXPECT_EQ(info->accessibleName(), QStringLiteral("Produktinfo"));
    // The button's corner is mapped to the central widget, since its own position counts from its
    // direct parent.
    const QRect corner(info->mapTo(shell.window()->centralWidget(), QPoint(0, 0)), info->size());
    // QRect::right() is left + width - 1, the last pixel inside. A margin of 16 in a width of 560
    // therefore puts it at 543, and the bottom at 445 - 12 - 1 = 432.
    EXPECT_EQ(corner.right(), 560 - 16 - 1);
    EXPECT_EQ(corner.bottom(), 445 - 12 - 1);

    QTest::mouseClick(info, Qt::LeftButton);
    auto* popup = shell.window()->findChild<InfoPopup*>();
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->isVisible());
    const QString text = popup->findChild<QLabel*>()->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Korvo Lumdeck · Version " LUMDECK_VERSION "\n\n"
                                               "Unterstützte Interfaces\n"
                                               "Eurolite USB-DMX512 PRO Cable Interface (51860122)\n"
                                               "ENTTEC DMX USB PRO (70304, experimentell)\n\n"
                                               "Kontakt\n")))
        << text.toStdString();
    // The start checked above holds 7 line breaks, so the remaining 5 fix the contact block at six
    // lines without spelling it out.
    EXPECT_EQ(text.count(QLatin1Char('\n')), 12);
    saveScreenshot(popup, QStringLiteral("product-info"));

    // Further calls hide and show the same popup; the count below would catch a second one being
    // made on each opening.
    shell.window()->showInfo(info);
    EXPECT_FALSE(popup->isVisible());
    shell.window()->showInfo(info);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(shell.window()->findChildren<InfoPopup*>().size(), 1);
    popup->close();
}

TEST(Panel, GuideOpensOrExplainsWhyNot) {
    ShellRig rig;
    Shell& shell = rig.launch();
    GuideViewer viewer;
    // Opened file URLs now go to the viewer object, which records them, so no real program starts
    // during the test.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &viewer, "open");

    const auto missing = alertDuring([&] { shell.window()->openGuide(); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->text, QStringLiteral("Die Kurzanleitung konnte nicht geöffnet werden."));
    EXPECT_EQ(missing->informativeText,
              QStringLiteral("Bitte Korvo Lumdeck mit dem Installationspaket erneut installieren."));
    EXPECT_TRUE(viewer.opened.isEmpty());

    const QString guide = QDir(rig.resources()).filePath(QStringLiteral("Kurzanleitung.pdf"));
    // An empty file will do, because the viewer only notes the URL. The temporary QFile closes it
    // again at the end of the statement.
    QFile(guide).open(QIODevice::WriteOnly);
    const QList<QAction*> help = shell.window()->menuBar()->actions()[1]->menu()->actions();
    EXPECT_FALSE(alertDuring([&] { help[0]->trigger(); }));
    // The handler holds for the whole process, so it is taken out again before other tests run.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // Exactly one entry: the guide was opened once, and not during the failed attempt.
    EXPECT_EQ(viewer.opened, QList<QUrl>{QUrl::fromLocalFile(guide)});
}

TEST(Panel, TheGuideButtonOpensTheGuideOrSaysThatNoProgramShowsIt) {
    const struct {
        const char* desktop;
        QByteArray pdfProgram;  // what xdg-mime names for PDF files
        bool opens;
    } cases[] = {{"with a PDF program", "org.gnome.Evince.desktop", true},
                 {"without a PDF program", "", false}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.desktop);
        ShellRig rig;
        // Selects desk mode, as the folder does in the desk mode test below; the guide is then
        // opened with a button of the panel instead of the menu.
        QDir(rig.resources()).mkdir(QStringLiteral("lumdeck"));
        const QString guide = QDir(rig.resources()).filePath(QStringLiteral("Kurzanleitung.pdf"));
        QFile(guide).open(QIODevice::WriteOnly);
        // The guide file exists in both cases, so only the registered program decides between
        // opening and explaining.
        rig.registerPdfProgram(test.pdfProgram);
        rig.launch();
        GuideViewer viewer;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &viewer, "open");
        const auto alert = alertDuring([&] { QTest::mouseClick(rig.button("guide"), Qt::LeftButton); });
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        // Without a PDF program nothing may be handed to the desktop at all; the alert takes its
        // place.
        EXPECT_EQ(viewer.opened, test.opens ? QList<QUrl>{QUrl::fromLocalFile(guide)} : QList<QUrl>{});
        if (test.opens) {
            EXPECT_FALSE(alert);
            continue;
        }
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->text, QStringLiteral("Die Kurzanleitung konnte nicht geöffnet werden."));
        // The text ends with the guide's full path, so that the user can find the file once a
        // program is installed.
        EXPECT_EQ(
            alert->informativeText,
            QStringLiteral("Auf diesem Rechner ist kein Programm für PDF-Dateien installiert. Bitte ein "
                           "PDF-Programm installieren und die Kurzanleitung damit öffnen: ") +
                guide);
    }
}

TEST(Panel, DeskModeLeavesTheLightControlsToTheDesk) {
    ShellRig rig;
    // Must be there before launch, since the panel is built with or without the light controls at
    // that point.
    QDir(rig.resources()).mkdir(QStringLiteral("lumdeck"));
    Shell& shell = rig.launch();
    EXPECT_TRUE(shell.window()->findChildren<QSlider*>().isEmpty());
    // A null lookup means that the control does not exist, which is stricter than hidden or
    // disabled.
    for (const char* name : {"blue", "flash", "off", "save"})
        EXPECT_FALSE(rig.button(name)) << name;
    QStringList texts;
    for (const QLabel* label : shell.window()->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(
        texts.contains(QStringLiteral("Beim Verbinden fährt die Lampe dunkel auf ihre Startposition.")));
    QStringList buttons;
    for (const QPushButton* button : shell.window()->findChildren<QPushButton*>())
        buttons << button->text();
    EXPECT_TRUE(buttons.contains(QStringLiteral("Kurzanleitung")));
    // The counterpart of the check in WindowMenusAndTexts, where the same colour has to differ
    // from the desk's.
    EXPECT_EQ(shell.window()->palette().color(QPalette::Window), deskPalette().color(QPalette::Window));
    EXPECT_EQ(shell.window()->palette().color(QPalette::Highlight), deskPalette().color(QPalette::Highlight))
        << "amber focus";
    saveScreenshot(shell.window(), QStringLiteral("panel-desk-mode"));
    QTest::mouseClick(rig.control<QToolButton>("info"), Qt::LeftButton);
    auto* popup = shell.window()->findChild<InfoPopup*>();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->palette().color(QPalette::Window), deskPalette().color(QPalette::Window))
        << "the product info in the desk's colours too";
    saveScreenshot(popup, QStringLiteral("product-info-desk-mode"));
    popup->close();
}

}  // namespace
