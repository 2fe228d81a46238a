/*
 * Tests the guide's text functions directly, and the guide and picture tools as processes. The
 * GuideTool fixture gives each test a scratch folder with one picture and one program source;
 * run() writes the guide and starts the tool, and the test then reads the PDF back through
 * pdftotext and pdfimages, whose listings pdfPictures() and pdfWords() take apart.
 * runPictureTool() does the same for the picture tool without a fixture. The last test makes
 * nothing itself: it reads the pictures and the guide that the build left, so both must exist
 * before it runs.
 */
#include "resources/GuideText.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

TEST(GuideText, QuotesAreTheOutermostTextsBetweenGermanQuotationMarks) {
    // Holds three quotes and three traps: bold marks around a quote, a quote within a quote that
    // also breaks across lines, and a closing mark with no opening one. The inner quote stays part
    // of the outer text, and the line break comes out as a space.
    const QString markdown = QStringLiteral(
        "Wählen Sie **„Lampe verbinden“**. Dann steht dort „Interface per USB anschließen und "
        "„Neu suchen“\nwählen.“ oder „Verbunden · dunkel“; ein “ allein zählt nicht.");
    EXPECT_EQ(quotedTexts(markdown),
              (QStringList{QStringLiteral("Lampe verbinden"),
                           QStringLiteral("Interface per USB anschließen und „Neu suchen“ wählen."),
                           QStringLiteral("Verbunden · dunkel")}));
}

TEST(GuideText, AQuoteMustStandInTheSourcesWithOnlyTheFilledInPartsLeftOut) {
    // Shows the forms a text takes in C++: joined with a variable, with a %1 placeholder, with an
    // ellipsis of its own, and split into adjacent literals over two lines.
    const QString sources = QStringLiteral(
        "return \"Kabel lässt sich nicht öffnen (\" + reason + \"). Anschluss prüfen.\";\n"
        "status = QStringLiteral(\"Link kopiert · %1\");\n"
        "label(QStringLiteral(\"Anschluss auswählen …\"));\n"
        "hint = \"Den Anschluss auswählen. Bei generischen \"\n             \"Geräten hilft ein "
        "Vergleich.\";\n");
    // "Link kopiert · …" is known because the ellipsis covers the %1, while "(Keine Berechtigung)"
    // is not, as the sources hold only the variable there. A piece of a longer text is enough, so
    // "Link kopiert" passes, but one added character, as in "Link kopiert!", fails. The ellipsis
    // may also cover fixed words, as in "Kabel … Anschluss prüfen."
    const struct {
        const char* quote;
        bool known;
    } cases[] = {
        {"Anschluss auswählen …", true},
        {"Kabel lässt sich nicht öffnen (…). Anschluss prüfen.", true},
        {"Link kopiert · …", true},
        {"Kabel lässt sich nicht öffnen (Keine Berechtigung). Anschluss prüfen.", false},
        {"Link kopiert", true},
        {"Link kopiert!", false},
        {"Empfang … gestartet", false},
        {"Kabel … Anschluss prüfen.", true},
        {"Den Anschluss auswählen. Bei generischen Geräten hilft ein Vergleich.", true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.quote);
        const QString quote = QString::fromUtf8(test.quote);
        // Each quote is passed alone, so an empty result means that this very quote was found.
        EXPECT_EQ(unknownQuotes({quote}, sources).isEmpty(), test.known);
    }
}

TEST(GuideText, EachBuildKeepsOnlyItsOwnParts) {
    // The marker lines vanish whole, with no blank line left behind, and a marker may be indented,
    // as the second "Pult" is.
    const QString markdown = QStringLiteral(
        "Anfang\n<!-- Pult -->\nDas Pult\n<!-- /Pult -->\n<!-- ohne Pult -->\nRegler\n<!-- /ohne Pult -->\n"
        "Mitte\n  <!-- Pult -->\nStream\n<!-- /Pult -->\nEnde");
    EXPECT_EQ(guideForBuild(markdown, true), QStringLiteral("Anfang\nDas Pult\nMitte\nStream\nEnde"));
    EXPECT_EQ(guideForBuild(markdown, false), QStringLiteral("Anfang\nRegler\nMitte\nEnde"));

    // In order: never closed, closed without being opened, opened twice, closed by the other kind,
    // and one kind inside the other.
    for (const char* broken :
         {"A\n<!-- Pult -->\nB", "A\n<!-- /Pult -->\nB", "<!-- Pult -->\n<!-- Pult -->\nB\n<!-- /Pult -->",
          "<!-- Pult -->\nB\n<!-- /ohne Pult -->",
          "<!-- ohne Pult -->\n<!-- Pult -->\nB\n<!-- /Pult -->\n<!-- /ohne Pult -->"}) {
        SCOPED_TRACE(broken);
        // Both builds must refuse. A slip in a part that one build drops would otherwise show up
        // only in the other.
        EXPECT_FALSE(guideForBuild(QString::fromUtf8(broken), true));
        EXPECT_FALSE(guideForBuild(QString::fromUtf8(broken), false));
    }
}

TEST(GuideText, ThePackageFileTakesThePlaceOfItsPlaceholder) {
    const QString markdown =
        QStringLiteral("Die Datei `@PAKETDATEI@`:\n\n    sudo apt install ./@PAKETDATEI@\n");
    // Both places are filled, the one in running text and the one in the command.
    EXPECT_EQ(withPackageFile(markdown, QStringLiteral("korvo-lumdeck_1.2.0_amd64.deb")),
              QStringLiteral("Die Datei `korvo-lumdeck_1.2.0_amd64.deb`:\n\n"
                             "    sudo apt install ./korvo-lumdeck_1.2.0_amd64.deb\n"));
    // An empty name is an error only where the placeholder occurs; a guide without it passes
    // through unchanged.
    EXPECT_FALSE(withPackageFile(markdown, QString()));
    EXPECT_EQ(withPackageFile(QStringLiteral("Ohne Paket"), QString()), QStringLiteral("Ohne Paket"));
}

// The words of a PDF, as pdftotext reads them.
QString pdfText(const QString& pdf) {
    // The "-" sends the words to standard output, so no text file is left to clean up. After a
    // time-out the result is empty, so a check that some text is absent means something only
    // beside one that other text is present.
    QProcess text;
    text.start(QStringLiteral(PDFTOTEXT), {pdf, QStringLiteral("-")});
    if (!text.waitForFinished(60000))
        return {};
    return QString::fromUtf8(text.readAllStandardOutput());
}

// Each picture of a PDF with the page it stands on and its height there, in points.
struct PlacedPicture {
    int page;
    double height;
};

std::vector<PlacedPicture> pdfPictures(const QString& pdf) {
    QProcess images;
    images.start(QStringLiteral(PDFIMAGES), {QStringLiteral("-list"), pdf});
    if (!images.waitForFinished(60000))
        return {};
    QStringList lines =
        QString::fromUtf8(images.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    std::vector<PlacedPicture> pictures;
    // With fewer than two lines mid() gives an empty list, so a PDF without pictures yields no
    // entries.
    for (const QString& line : lines.mid(2)) {  // after the column heads and their rule
        // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
        const QStringList columns = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Height in pixels over y-ppi gives inches, times 72 gives points: 2400 pixels at 256 ppi
        // stand 675 points high. Shorter lines are skipped, as column 13 would not exist.
        if (columns.size() >= 14)
            pictures.push_back({columns[0].toInt(), columns[4].toDouble() / columns[13].toDouble() * 72});
    }
    return pictures;
}

// Runs the guide tool on a guide, a picture and a program source of its own.
class GuideTool : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder has to be there first, since QImage::save() creates none.
        ASSERT_TRUE(QDir(_scratch.path()).mkpath(QStringLiteral("bilder")));
        QImage picture(QSize(200, 100), QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(_scratch.filePath(QStringLiteral("bilder/fenster.png"))));
        // The only text the guides below may quote. A guide with another quote is meant to fail.
        write(QStringLiteral("Panel.cpp"), QStringLiteral("label(QStringLiteral(\"Lampe verbinden\"));\n"));
    }

    void write(const QString& name, const QString& text) {
        QFile file(_scratch.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    // Writes the guide over that of an earlier run and starts the tool with the options first,
    // then guide, picture folder, target and program source. The result is the exit code, or -1
    // for a tool that did not start, crashed or ran longer than 60 seconds.
    int run(const QString& guide, const QString& target, const QStringList& options = {}) {
        write(QStringLiteral("Kurzanleitung.md"), guide);
        QProcess tool;
        tool.start(QStringLiteral(LUMDECK_GUIDE_TOOL),
                   options + QStringList{_scratch.filePath(QStringLiteral("Kurzanleitung.md")),
                                         _scratch.filePath(QStringLiteral("bilder")), target,
                                         _scratch.filePath(QStringLiteral("Panel.cpp"))});
        if (!tool.waitForFinished(60000))
            return -1;
        // Reached only by a tool that finished; after a time-out the text of the run before is
        // still there.
        _errors = QString::fromUtf8(tool.readAllStandardError());
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    }

    QString file(const QString& name) const { return _scratch.filePath(name); }

    QTemporaryDir _scratch;
    QString _errors;
};

// Passes every check of the tool: a known quote, a picture that exists and a description for it.
// Tests that spoil only the target use it, so nothing else can be the cause.
const QString kGoodGuide =
    QStringLiteral("# Probe\n\nWählen Sie „Lampe verbinden“.\n\n![Das Fenster](fenster.png)\n");

TEST_F(GuideTool, WritesThePdfWithItsPicture) {
    ASSERT_EQ(run(kGoodGuide, file(QStringLiteral("guide.pdf"))), 0) << _errors.toStdString();
    QFile pdf(file(QStringLiteral("guide.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // The signature that a PDF file begins with.
    EXPECT_TRUE(pdf.read(5) == "%PDF-");

    QProcess images;
    images.start(QStringLiteral(PDFIMAGES), {QStringLiteral("-list"), pdf.fileName()});
    ASSERT_TRUE(images.waitForFinished(60000));
    // Width and height as pdfimages sets them in its columns: the picture went in with all its
    // pixels, not scaled down. The spaces are part of the match.
    EXPECT_TRUE(QString::fromUtf8(images.readAllStandardOutput()).contains(QStringLiteral(" 200   100 ")));
}

TEST_F(GuideTool, NamesThePackageFileTheBuildMakes) {
    const QString guide = QStringLiteral("# Probe\n\n    sudo apt install ./@PAKETDATEI@\n");
    // The version and architecture are made up, so the name can only have come from the option.
    ASSERT_EQ(run(guide, file(QStringLiteral("guide.pdf")),
                  {QStringLiteral("--paket"), QStringLiteral("korvo-lumdeck_9.8.7_arm64.deb")}),
              0)
        << _errors.toStdString();
    const QString text = pdfText(file(QStringLiteral("guide.pdf")));
    EXPECT_TRUE(text.contains(QStringLiteral("sudo apt install ./korvo-lumdeck_9.8.7_arm64.deb")))
        << text.toStdString();
    // Would also hold for an empty text, which is why the check above comes first.
    EXPECT_FALSE(text.contains(QStringLiteral("@PAKETDATEI@")));
}

// A tall picture after text: where the rest of the page holds most of it, it shrinks
// into the page; where it would keep too little of its size, it moves on whole.
TEST_F(GuideTool, APictureFillsTheRestOfItsPageOrMovesOnWhole) {
    QImage tall(QSize(400, 2400), QImage::Format_RGB32);  // 200 × 1200 points
    tall.fill(Qt::darkCyan);
    ASSERT_TRUE(tall.save(file(QStringLiteral("bilder/hoch.png"))));
    // The picture is the same in both cases; only the number of paragraphs before it changes.
    // "page" is where it must stand, "shrunk" whether it may be smaller there than its natural
    // size.
    const struct {
        const char* why;
        int paragraphs;
        int page;
        bool shrunk;
    } cases[] = {
        {"a quarter of the page is text", 8, 1, true},
        {"three quarters of the page are text", 26, 2, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.why);
        QString guide;
        // Each paragraph uses the one quote that Panel.cpp holds, or the tool would refuse the
        // guide.
        for (int i = 0; i < test.paragraphs; ++i)
            guide += QStringLiteral("Wählen Sie „Lampe verbinden“.\n\n");
        guide += QStringLiteral("![Ein hohes Bild](hoch.png)\n\n*Ein hohes Bild.*\n");
        ASSERT_EQ(run(guide, file(QStringLiteral("guide.pdf"))), 0) << _errors.toStdString();
        const std::vector<PlacedPicture> pictures = pdfPictures(file(QStringLiteral("guide.pdf")));
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0].page, test.page);
        // Drawn at three quarters of its points, or smaller where it shrank.
        const double natural = 1200 * 0.75 * 72 / 96;
        if (test.shrunk) {
            EXPECT_LT(pictures[0].height, natural * 0.95);
            EXPECT_GT(pictures[0].height, natural * 0.6);
        } else {
            EXPECT_NEAR(pictures[0].height, natural, 2);
        }
        // The caption stays with its picture.
        QProcess page;
        // -f and -l name the same page, so the caption is looked for on the picture's page alone.
        page.start(QStringLiteral(PDFTOTEXT),
                   {QStringLiteral("-f"), QString::number(test.page), QStringLiteral("-l"),
                    QString::number(test.page), file(QStringLiteral("guide.pdf")), QStringLiteral("-")});
        ASSERT_TRUE(page.waitForFinished(60000));
        EXPECT_TRUE(
            QString::fromUtf8(page.readAllStandardOutput()).contains(QStringLiteral("Ein hohes Bild.")));
        // The next case writes to the same name and must not find the PDF of this one.
        QFile::remove(file(QStringLiteral("guide.pdf")));
    }
}

// Where the words of a PDF's first page stand, in points from the page's top.
struct PlacedWord {
    QString text;
    double top;
    double bottom;
};

std::vector<PlacedWord> pdfWords(const QString& pdf) {
    QProcess text;
    // With -bbox, pdftotext writes one word element for each word, with its edges in points
    // counted from the top of the page. -f 1 and -l 1 keep it to the first page, so that positions
    // from different pages cannot mix.
    text.start(QStringLiteral(PDFTOTEXT), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                           QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    if (!text.waitForFinished(60000))
        return {};
    // The delimiter "re" is needed because the pattern itself contains a bracket followed by a
    // quotation mark, which would end a plain raw string. The three groups are top, bottom and the
    // word.
    static const QRegularExpression word(
        QStringLiteral(R"re(<word xMin="[\d.]+" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)</word>)re"));
    std::vector<PlacedWord> words;
    for (const QRegularExpressionMatch& match : word.globalMatch(QString::fromUtf8(text.readAllStandardOutput())))
        words.push_back({match.captured(3), match.captured(1).toDouble(), match.captured(2).toDouble()});
    return words;
}

// The writer's spacing: a sub-heading right under a heading, a caption before a table,
// a bullet beside its item, and the lines of a paragraph that carries code.
TEST_F(GuideTool, SpacesHeadingsCaptionsListsAndLinesByItsRules) {
    QString words;
    // Code at i = 8, 25, 42 and 59, so four of the 60 words are set as code, spread over the
    // paragraph's lines.
    for (int i = 0; i < 60; ++i)
        words += i % 17 == 8 ? QStringLiteral("`sudo apt install` ") : QStringLiteral("Wort ");
    // Everything measured below has to fit on the first page, the only one pdfWords() reads.
    const QString guide = QStringLiteral("# Probe\n\n## Oben\n\n### Darunter\n\n") + words +
                          QStringLiteral("\n\n- Punkt eins\n\n![Das Fenster](fenster.png)\n\n*Unterschrift.*\n\n"
                                         "| Kopf | Spalte |\n|---|---|\n| a | b |\n");
    ASSERT_EQ(run(guide, file(QStringLiteral("guide.pdf"))), 0) << _errors.toStdString();
    const std::vector<PlacedWord> placed = pdfWords(file(QStringLiteral("guide.pdf")));
    // Finds the first word with exactly this text. A missing word is reported and then counts as
    // standing at 0, so the remaining checks still run instead of reading past the end.
    const auto find = [&](const QString& text) {
        const auto it = std::find_if(placed.begin(), placed.end(), [&](const PlacedWord& w) { return w.text == text; });
        EXPECT_NE(it, placed.end()) << text.toStdString();
        return it == placed.end() ? PlacedWord{} : *it;
    };
    // The gap runs from the bottom of the upper word to the top of the lower one, so a negative
    // value would mean that they overlap.
    const double headings = find(QStringLiteral("Darunter")).top - find(QStringLiteral("Oben")).bottom;
    const double caption = find(QStringLiteral("Kopf")).top - find(QStringLiteral("Unterschrift.")).bottom;
    std::printf("gap under a heading: %.1f pt, under a caption: %.1f pt\n", headings, caption);
    EXPECT_GE(headings, 6) << "stacked headings";
    EXPECT_GE(caption, 12) << "caption against the table";
    EXPECT_NEAR(find(QStringLiteral("•")).bottom, find(QStringLiteral("Punkt")).bottom, 1) << "bullet on the line";

    // The paragraph's lines, each where its plain words end at the bottom.
    std::vector<double> lines;
    // A word opens a new line when its bottom lies more than 3 points below the last one kept.
    // Only the plain words count, since code may have another height. This relies on the words
    // coming from top to bottom.
    for (const PlacedWord& word : placed)
        if (word.text == QStringLiteral("Wort") && (lines.empty() || word.bottom > lines.back() + 3))
            lines.push_back(word.bottom);
    // Four lines give three distances, so at least two are compared with the first.
    ASSERT_GE(lines.size(), 4u);
    // Bottoms at 100, 114 and 128 give 14 and 14 and pass; a third at 129 would give 15 and fail,
    // as a line with code must not push its neighbours apart.
    for (size_t i = 2; i < lines.size(); ++i)
        EXPECT_NEAR(lines[i] - lines[i - 1], lines[1] - lines[0], 0.5) << "line " << i;

    // Italics that describe no picture, and a table that ends the guide: its last block
    // is empty, which the writer once looked into for a picture without end.
    EXPECT_EQ(run(words + QStringLiteral("\n\n*Schräg.*\n\n| Kopf | Spalte |\n|---|---|\n| a | b |\n"),
                  file(QStringLiteral("ende.pdf"))),
              0)
        << _errors.toStdString();
}

// However much text stands before it, a heading starts on the page that holds the first
// line of what it heads.
TEST_F(GuideTool, AHeadingStaysWithWhatItHeads) {
    // Thirteen guides, each one paragraph longer than the last, so the heading is tried at
    // thirteen different places.
    for (int paragraphs = 36; paragraphs <= 48; ++paragraphs) {
        SCOPED_TRACE(paragraphs);
        QString guide;
        for (int i = 0; i < paragraphs; ++i)
            guide += QStringLiteral("Wählen Sie „Lampe verbinden“.\n\n");
        guide += QStringLiteral("## Abschnittskopf\n\nErste Zeile des Abschnitts.\n");
        ASSERT_EQ(run(guide, file(QStringLiteral("guide.pdf"))), 0) << _errors.toStdString();
        // Gives the first of pages 1 to 3 that holds the text, or 0 when none does or pdftotext
        // fails.
        const auto pageWith = [&](const QString& text) {
            for (int page = 1; page <= 3; ++page) {
                QProcess words;
                words.start(QStringLiteral(PDFTOTEXT), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                                        QString::number(page), file(QStringLiteral("guide.pdf")),
                                                        QStringLiteral("-")});
                if (words.waitForFinished(60000) && QString::fromUtf8(words.readAllStandardOutput()).contains(text))
                    return page;
            }
            return 0;
        };
        const int heading = pageWith(QStringLiteral("Abschnittskopf"));
        // Without this, a heading and a first line that are both missing would agree at 0 and
        // pass.
        EXPECT_GT(heading, 0);
        EXPECT_EQ(heading, pageWith(QStringLiteral("Erste Zeile des Abschnitts.")));
    }
}

TEST_F(GuideTool, FailsAndWritesNothingWhenTheGuideCannotBeMade) {
    // One thing is wrong in each case, and "named" is the part of the message that tells the user
    // which. The table stands inside the test because file() needs the fixture's scratch folder.
    const struct {
        const char* why;
        QString guide;
        QString target;
        QString named;  // in the tool's message
    } cases[] = {
        {"target folder missing", kGoodGuide, file(QStringLiteral("fehlt/guide.pdf")),
         QStringLiteral("fehlt/guide.pdf")},
        {"target is a folder", kGoodGuide, file(QStringLiteral("bilder")), QStringLiteral("bilder")},
        {"quote the program does not show", QStringLiteral("Wählen Sie „Lampe anschalten“.\n"),
         file(QStringLiteral("guide.pdf")), QStringLiteral("„Lampe anschalten“")},
        {"picture missing", QStringLiteral("![Das Pult](pult.png)\n"), file(QStringLiteral("guide.pdf")),
         QStringLiteral("pult.png")},
        {"picture without a description, which the document drops", QStringLiteral("![](fenster.png)\n"),
         file(QStringLiteral("guide.pdf")), QStringLiteral("Beschreibung")},
        {"desk part not closed", QStringLiteral("<!-- Pult -->\nDas Pult\n"),
         file(QStringLiteral("guide.pdf")), QStringLiteral("Pult")},
        {"package file named but not given", QStringLiteral("sudo apt install ./@PAKETDATEI@\n"),
         file(QStringLiteral("guide.pdf")), QStringLiteral("--paket")},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.why);
        // Exactly 1, the tool's own refusal; a crash or a time-out gives -1 and fails the test.
        EXPECT_EQ(run(test.guide, test.target), 1);
        EXPECT_TRUE(_errors.contains(test.named)) << _errors.toStdString();
        // Checked after every case, whatever its target. The folder "fehlt" must not appear
        // either: the tool may not create a missing target folder on its way to failing.
        EXPECT_FALSE(QFile::exists(file(QStringLiteral("guide.pdf"))));
        EXPECT_FALSE(QFile::exists(file(QStringLiteral("fehlt"))));
    }
}

// Returns the exit code, or -1 for a tool that did not start, crashed or did not finish in time.
// On a time-out *errors keeps what it held, and the process is killed as the QProcess goes out of
// scope.
int runPictureTool(const QString& resources, const QString& target, QString* errors) {
    QProcess tool;
    tool.start(QStringLiteral(LUMDECK_GUIDE_PICTURE_TOOL), {resources, target});
    if (!tool.waitForFinished(60000))
        return -1;
    *errors = QString::fromUtf8(tool.readAllStandardError());
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

TEST(GuidePictureTool, DrawsOnlyThePanelWithoutTheDeskGraphics) {
    QTemporaryDir scratch;
    QString errors;
    // Neither folder exists beforehand. Missing resources are no error here, and the tool has to
    // create the target folder itself.
    ASSERT_EQ(runPictureTool(scratch.filePath(QStringLiteral("ressourcen")),
                             scratch.filePath(QStringLiteral("bilder")), &errors),
              0)
        << errors.toStdString();
    // Compares the whole listing, so an additional picture fails the test as much as a missing
    // one.
    EXPECT_EQ(QDir(scratch.filePath(QStringLiteral("bilder"))).entryList(QDir::Files),
              QStringList{QStringLiteral("fenster.png")});
}

// A desk that cannot start shows a modal alert, which would hold the build forever.
TEST(GuidePictureTool, FailsInsteadOfWaitingWhenAPictureCannotBeMade) {
    QTemporaryDir scratch;
    const QDir folder(scratch.path());
    // The lumdeck folder exists but is empty. That must fail, whereas in the test above, with no
    // resources folder at all, the tool succeeds with the panel alone.
    ASSERT_TRUE(folder.mkpath(QStringLiteral("kaputt/lumdeck")));
    QFile blocker(folder.filePath(QStringLiteral("datei")));
    // Opening for writing creates the file, which then stands where the tool would need a folder.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    const struct {
        const char* why;
        QString resources;
        QString target;
        QString named;
    } cases[] = {
        {"desk images missing", folder.filePath(QStringLiteral("kaputt")),
         folder.filePath(QStringLiteral("bilder")),
         QStringLiteral("„Pultgrafik gewebe fehlt oder ist beschädigt.“")},
        {"target is a file", folder.filePath(QStringLiteral("leer")), blocker.fileName(), blocker.fileName()},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.why);
        QString errors;
        // A tool that waits at an alert is cut off after 60 seconds and gives -1, so waiting can
        // never pass for a proper failure.
        EXPECT_EQ(runPictureTool(test.resources, test.target, &errors), 1);
        EXPECT_TRUE(errors.contains(test.named)) << errors.toStdString();
    }
}

// The build's own guide: every picture the build made is in it, at least as sharp as
// print needs, and each picture holds two pixels for every point of its window.
TEST(BuiltGuide, ShowsEveryPictureOfTheWindowsSharply) {
    const QStringList pictures =
        QDir(QStringLiteral(LUMDECK_GUIDE_PICTURES)).entryList({QStringLiteral("*.png")}, QDir::Files);
    // The count comes from the build, so a picture it failed to make, or an old one left in the
    // folder, stops the test here.
    ASSERT_EQ(pictures.size(), LUMDECK_GUIDE_PICTURE_COUNT);
    // Sizes in points: 920 × 532 has to come out as 1840 × 1064 pixels, and 420 × 540 as 840 ×
    // 1080.
    const std::map<QString, QSize> windows = {{QStringLiteral("pult-dunkel.png"), {920, 532}},
                                              {QStringLiteral("pult-leuchtet.png"), {920, 532}},
                                              {QStringLiteral("connect-stream.png"), {420, 540}}};
    for (const QString& name : pictures) {
        SCOPED_TRACE(name.toStdString());
        const QImage picture(QDir(QStringLiteral(LUMDECK_GUIDE_PICTURES)).filePath(name));
        ASSERT_FALSE(picture.isNull());
        // A picture that the table does not list only has to load; its size is left open.
        if (windows.count(name)) {
            EXPECT_EQ(picture.size(), windows.at(name) * 2);
        }
    }

    QProcess images;
    images.start(QStringLiteral(PDFIMAGES), {QStringLiteral("-list"), QStringLiteral(LUMDECK_GUIDE)});
    ASSERT_TRUE(images.waitForFinished(60000));
    QStringList lines =
        QString::fromUtf8(images.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines = lines.mid(2);  // the column heads and their rule
    // One row for each picture file. pdfimages also lists a transparency mask as a row of its own,
    // so a picture with an alpha channel could upset this count, as would one used twice.
    ASSERT_EQ(lines.size(), pictures.size()) << lines.join(QLatin1Char('\n')).toStdString();
    for (const QString& line : lines) {
        // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
        const QStringList columns = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Keeps the read of column 12 within the row.
        ASSERT_GE(columns.size(), 14);
        // Column 12 is x-ppi, the sharpness at the size the picture is printed. Making a picture
        // larger on the page lowers it.
        EXPECT_GE(columns[12].toInt(), 180) << line.toStdString();
    }
}

}  // namespace
