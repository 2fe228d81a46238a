// Build tool: renders the German guide from its Markdown source into the PDF that the
// program opens from its "Hilfe" menu, with the pictures of the program's windows that
// lumdeck-guide-pictures made.
//   lumdeck-guide [--ohne-pult] QUELLE.md BILDER ZIEL.pdf PROGRAMMQUELLE…
//
// It refuses to write a guide that quotes a text none of the program's sources holds,
// or that shows a picture the build did not make; and any failure is its exit status,
// so the build stops instead of installing a wrong or missing guide.

#include "resources/GuideText.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>

namespace {

// QTextDocument::print puts 2 cm of margin around the text on every side of a page that
// has none of its own, and the page number into the bottom one.
const QPageLayout kPage(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                        QPageLayout::Millimeter);
constexpr double kPrintMarginInches = 2 / 2.54;
// A window's point is drawn a little smaller than on the screen, so a picture and the
// steps around it fit on one page; the widest are narrowed to the text.
constexpr double kPictureScale = 0.75;
// The unit of image sizes in a document: a pixel of a 96 dpi screen.
constexpr double kDocumentUnitsPerInch = 96;

bool fail(const QString& message) {
    std::fprintf(stderr, "lumdeck-guide: %s\n", qUtf8Printable(message));
    return false;
}

std::optional<QString> readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("%1 lässt sich nicht lesen").arg(path));
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

// The build names the program's source files; a header beside one, of the same name,
// is part of it too.
bool quotesOnlyTheProgram(const QString& markdown, const QStringList& sourceFiles) {
    QString sources;
    for (const QString& file : sourceFiles) {
        QStringList files{file};
        const QFileInfo info(file);
        const QString header = info.dir().filePath(info.completeBaseName() + QStringLiteral(".h"));
        if (info.suffix() == QStringLiteral("cpp") && QFileInfo::exists(header))
            files << header;
        for (const QString& path : files) {
            const std::optional<QString> text = readText(path);
            if (!text)
                return false;
            sources += *text + QLatin1Char('\n');
        }
    }
    const QStringList unknown = unknownQuotes(quotedTexts(markdown), sources);
    for (const QString& quote : unknown)
        fail(QStringLiteral("„%1“ steht in keiner Quelle des Programms").arg(quote));
    return unknown.isEmpty();
}

// A heading right above a picture starts a new page: a picture too tall for the rest
// of a page would otherwise move on and leave its heading alone at the bottom.
void keepWithHeading(const QTextBlock& picture) {
    const QTextBlock heading = picture.previous();
    if (!heading.isValid() || heading.blockFormat().headingLevel() == 0)
        return;
    QTextBlockFormat format = heading.blockFormat();
    format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    QTextCursor(heading).setBlockFormat(format);
}

// Each picture the guide names comes from the pictures folder, at its size in points
// (the files hold two pixels per point) and standing centred in a paragraph of its own.
// A picture the Markdown names but the document lost (one without a description is
// dropped) fails as a missing one would.
bool placePictures(QTextDocument& guide, const QString& markdown, const QDir& pictures) {
    static const QRegularExpression pictureLink(QStringLiteral("!\\[[^\\]]+\\]\\("));
    qsizetype placed = 0;
    const double textWidth =
        (kPage.paintRect(QPageLayout::Inch).width() - 2 * kPrintMarginInches) * kDocumentUnitsPerInch;
    for (QTextBlock block = guide.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            const QString name = format.name();
            QImage picture(pictures.filePath(name));
            if (picture.isNull())
                return fail(QStringLiteral("Bild %1 fehlt in %2").arg(name, pictures.path()));
            picture.setDevicePixelRatio(2);
            guide.addResource(QTextDocument::ImageResource, QUrl(name), picture);
            const QSizeF points = picture.deviceIndependentSize();
            const double width = std::min(points.width() * kPictureScale, textWidth);
            format.setWidth(width);
            format.setHeight(points.height() * width / points.width());

            QTextCursor cursor(&guide);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
            ++placed;
            if (block.length() == 2) {  // the picture and the paragraph's end
                QTextBlockFormat paragraph = block.blockFormat();
                paragraph.setAlignment(Qt::AlignHCenter);
                cursor.setBlockFormat(paragraph);
                keepWithHeading(block);
            }
        }
    }
    if (placed != markdown.count(QStringLiteral("![")) || placed != markdown.count(pictureLink))
        return fail(QStringLiteral("ein Bild der Anleitung hat keine Beschreibung in [ ]"));
    return true;
}

// Written beside the target and moved into place only when complete, so a failed run
// leaves no half guide behind.
bool writePdf(QTextDocument& guide, const QString& target) {
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("%1 lässt sich nicht schreiben: %2").arg(target, file.errorString()));
    {
        QPdfWriter pdf(&file);
        pdf.setTitle(QStringLiteral("Korvo Lumdeck · Kurzanleitung"));
        pdf.setCreator(QStringLiteral("Korvo Lumdeck"));
        pdf.setPageLayout(kPage);
        guide.print(&pdf);
    }
    if (file.size() == 0 || !file.commit())
        return fail(QStringLiteral("%1 lässt sich nicht schreiben: %2").arg(target, file.errorString()));
    return true;
}

bool writeGuide(const QStringList& arguments, bool desk) {
    const std::optional<QString> source = readText(arguments[0]);
    if (!source || !quotesOnlyTheProgram(*source, arguments.mid(3)))
        return false;
    const std::optional<QString> markdown = guideForBuild(*source, desk);
    if (!markdown)
        return fail(QStringLiteral("%1: die Marken der Pult-Teile passen nicht zusammen").arg(arguments[0]));

    QTextDocument guide;
    QFont font;
    font.setStyleHint(QFont::SansSerif);
    font.setFamily(QStringLiteral("Sans Serif"));
    font.setPointSizeF(10.5);
    guide.setDefaultFont(font);
    guide.setDefaultStyleSheet(QStringLiteral("code { font-family: monospace; }"));
    guide.setMarkdown(*markdown);
    return placePictures(guide, *markdown, QDir(arguments[1])) && writePdf(guide, arguments[2]);
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption withoutDesk(QStringLiteral("ohne-pult"),
                                         QStringLiteral("Ohne die Teile über das grafische Pult"));
    parser.addOption(withoutDesk);
    parser.process(application);
    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() < 4) {
        std::fputs("Aufruf: lumdeck-guide [--ohne-pult] QUELLE.md BILDER ZIEL.pdf PROGRAMMQUELLE…\n", stderr);
        return 2;
    }
    return writeGuide(arguments, !parser.isSet(withoutDesk)) ? 0 : 1;
}
