/*
 * Checks the desk's finished images and the tool that renders SVG sources to PNG. The DeskProject
 * tests read the files in the project folder and measure their size, transparency and pictograms,
 * working in points while the files hold two pixels for each. The ArtworkTool fixture runs the
 * real tool as a process: a test writes sources into a scratch folder, calls render(), then looks
 * at the exit code, the text kept in _errors and the images that rendered() loads. Each test gets
 * its own scratch folder, so no output carries over between tests.
 */
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct DeskImage {
    const char* name;
    QSize points;
    bool opaque;  // the window's background; everything else lies on something
};

const DeskImage kDeskImages[] = {
    {"gewebe", {920, 532}, true}, {"info", {292, 368}, false}, {"pad1", {152, 96}, false},
    {"pad2", {152, 96}, false},   {"pad3", {152, 96}, false},  {"pad4", {152, 96}, false},
    {"pad5", {152, 96}, false},   {"pad6", {152, 96}, false},  {"pad7", {152, 96}, false},
    {"pad8", {152, 96}, false},   {"pad9", {152, 96}, false},
};

// After the conversion, an image without an alpha channel reads as 255 throughout. An empty image
// passes whatever the alpha, so the tests make sure of an image before they ask.
bool everyPixelHasAlpha(const QImage& image, int alpha) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) != alpha)
                return false;
    }
    return true;
}

TEST(DeskProject, HoldsTheElevenImagesAtTwiceTheirSizeInPoints) {
    const QDir project(QStringLiteral(LUMDECK_DESK_PROJECT));
    QStringList expected;
    for (const DeskImage& image : kDeskImages)
        expected << QStringLiteral("%1.png").arg(QLatin1String(image.name));
    QStringList found = project.entryList(QDir::Files);
    // Both lists are put into the same plain string order, so only a missing or an extra file
    // makes them differ.
    found.sort();
    expected.sort();
    EXPECT_EQ(found, expected);

    for (const DeskImage& expect : kDeskImages) {
        SCOPED_TRACE(expect.name);
        const QImage image(project.filePath(QStringLiteral("%1.png").arg(QLatin1String(expect.name))));
        ASSERT_FALSE(image.isNull());
        // A pad of 152 × 96 points has to be 304 × 192 pixels.
        EXPECT_EQ(image.size(), expect.points * 2);
        // The background is checked pixel by pixel; of the others only the top left pixel, which
        // must be fully transparent.
        if (expect.opaque)
            EXPECT_TRUE(everyPixelHasAlpha(image, 255));
        else
            EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    }
}

// Where a legend's pictogram lies, in points: the box of its cream strokes above the title.
QRectF pictogramBox(const QImage& legend) {
    const QImage argb = legend.convertToFormat(QImage::Format_ARGB32);
    QRect box;
    // Stops after 62 points, that is 124 pixel rows, so that the strokes of the title do not
    // stretch the box.
    for (int y = 0; y < 62 * 2; ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = argb.pixel(x, y);
            // The limits leave out the faint edge pixels of a stroke. Where no pixel passes, the
            // box stays empty, and its height of 0 fails the size check in the test below.
            if (qAlpha(pixel) > 128 && qRed(pixel) > 200 && qGreen(pixel) > 170)
                box |= QRect(x, y, 1, 1);
        }
    }
    // Back to points: pixels 100 to 203 give a left edge of 50 and a width of 52, so a centre of
    // 76.
    return QRectF(box.x() / 2.0, box.y() / 2.0, box.width() / 2.0, box.height() / 2.0);
}

// One family on the pads: each pictogram centred in its legend's upper part, all of one
// optical size (none much wider or taller than the others).
TEST(DeskProject, ThePictogramsAreCentredAndOfOneSize) {
    const QDir project(QStringLiteral(LUMDECK_DESK_PROJECT));
    for (int pad = 1; pad <= 9; ++pad) {
        SCOPED_TRACE(pad);
        const QRectF box = pictogramBox(QImage(project.filePath(QStringLiteral("pad%1.png").arg(pad))));
        // Half of a pad's 152 points.
        EXPECT_NEAR(box.center().x(), 76, 0.75);
        EXPECT_NEAR(box.center().y(), 34, 0.75);
        EXPECT_GE(box.top(), 10) << "clear of the face's top edge";
        EXPECT_GE(box.height(), 39);
        // Centred on 34, a height of 47 ends at 57.5, still inside the 62 points that
        // pictogramBox() searches. A larger limit here needs a look at that bound too.
        EXPECT_LE(box.height(), 47);
        EXPECT_LE(box.width(), 58);
    }
}

// Runs the build tool on SVG sources written into a scratch folder.
class ArtworkTool : public ::testing::Test {
protected:
    // Returns void because ASSERT_TRUE needs it. A failure ends only this helper, and the calling
    // test runs on.
    void writeSource(const QString& name, const QString& text) {
        QFile file(_scratch.filePath(name + QStringLiteral(".svg")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    // Gives the tool's exit code, or -1 when it did not start, crashed or took longer than 60
    // seconds, so a test that expects 1 cannot mistake a crash for a refusal. _errors changes only
    // once the tool has finished.
    int render(const QString& family, const QString& font, const QStringList& sources) {
        QStringList arguments{
            QStringLiteral("--family"), family,  QStringLiteral("--font"), font, QStringLiteral("--version"),
            QStringLiteral("1.2"),      output()};
        for (const QString& source : sources)
            arguments << _scratch.filePath(source + QStringLiteral(".svg"));
        QProcess tool;
        tool.start(QStringLiteral(LUMDECK_ARTWORK_TOOL), arguments);
        if (!tool.waitForFinished(60000))
            return -1;
        _errors = QString::fromUtf8(tool.readAllStandardError());
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    }

    QString output() const { return _scratch.filePath(QStringLiteral("out")); }
    // Null when the tool wrote no such image, which the test for a missing font relies on.
    QImage rendered(const QString& name) const {
        return QImage(QDir(output()).filePath(name + QStringLiteral(".png")));
    }

    static QString textSource(const QString& family, const QString& text) {
        return QStringLiteral(
                   "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"160\" height=\"40\" "
                   "viewBox=\"0 0 160 40\"><text x=\"4\" y=\"28\" font-family=\"%1\" "
                   "font-size=\"20\" fill=\"#000\">%2</text></svg>")
            .arg(family, text);
    }

    QTemporaryDir _scratch;
    QString _errors;
};

TEST_F(ArtworkTool, StopsWhenItsFontFamilyIsMissing) {
    writeSource(QStringLiteral("probe"), textSource(QStringLiteral("DejaVu Sans"), QStringLiteral("Probe")));
    // Three ways to lack the family: the font file does not hold it, the file is an SVG and no
    // font, or the path leads nowhere. The source itself names DejaVu Sans each time.
    const struct {
        const char* family;
        QString font;
    } cases[] = {
        {"Korvo Fehlschrift", QStringLiteral(LUMDECK_ARTWORK_FONT)},
        {"DejaVu Sans", _scratch.filePath(QStringLiteral("probe.svg"))},
        {"DejaVu Sans", _scratch.filePath(QStringLiteral("LUMDECK_ARTWORK_FONT-NOTFOUND"))},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.font.toStdString());
        EXPECT_EQ(render(QString::fromUtf8(test.family), test.font, {QStringLiteral("probe")}), 1);
        EXPECT_TRUE(_errors.contains(QStringLiteral("„%1“").arg(QString::fromUtf8(test.family))))
            << _errors.toStdString();
        EXPECT_TRUE(rendered(QStringLiteral("probe")).isNull());
    }
}

// A family the machine has but the tool was not given must not show up in the images:
// the text comes out in the given family, as if the source had named it.
TEST_F(ArtworkTool, SetsTextOnlyInTheGivenFont) {
    writeSource(QStringLiteral("sans"),
                textSource(QStringLiteral("DejaVu Sans"), QStringLiteral("Gesamt 1.2")));
    writeSource(QStringLiteral("serif"),
                textSource(QStringLiteral("DejaVu Serif"), QStringLiteral("Gesamt 1.2")));
    writeSource(QStringLiteral("version"),
                textSource(QStringLiteral("DejaVu Sans"), QStringLiteral("Gesamt @VERSION@")));
    // render() passes 1.2 as the version, so the third source has to end up with the same words as
    // the other two.
    ASSERT_EQ(render(QStringLiteral("DejaVu Sans"), QStringLiteral(LUMDECK_ARTWORK_FONT),
                     {QStringLiteral("sans"), QStringLiteral("serif"), QStringLiteral("version")}),
              0)
        << _errors.toStdString();

    const QImage sans = rendered(QStringLiteral("sans"));
    // Two pixels for each of the 160 × 40 units in textSource().
    ASSERT_EQ(sans.size(), QSize(320, 80));
    // Three blank images would be equal as well, so something must have been drawn before the
    // comparisons count.
    EXPECT_FALSE(everyPixelHasAlpha(sans, 0));
    EXPECT_EQ(rendered(QStringLiteral("serif")), sans);
    EXPECT_EQ(rendered(QStringLiteral("version")), sans);
}

}  // namespace
