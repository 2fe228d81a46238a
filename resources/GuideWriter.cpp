// Build tool: renders the German guide from its Markdown source into the PDF that the
// program opens from its "Hilfe" menu, with the pictures of the program's windows that
// lumdeck-guide-pictures made.
//   lumdeck-guide [--ohne-pult] [--paket DATEI] QUELLE.md BILDER ZIEL.pdf PROGRAMMQUELLE…
//
// It refuses to write a guide that quotes a text none of the program's sources holds,
// or that shows a picture the build did not make; and any failure is its exit status,
// so the build stops instead of installing a wrong or missing guide.

#include "resources/GuideText.h"

#include <QAbstractTextDocumentLayout>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>

#include <cstdio>
#include <utility>
#include <vector>

namespace {

// A4 with 2 cm of margin on every side, the page number in the bottom one. The guide is
// laid out in the document's own unit, a pixel of a 96 dpi screen, and paginated here,
// so where each picture falls is known before anything is printed.
constexpr double kUnitsPerInch = 96;
constexpr double kMargin = 2 / 2.54 * kUnitsPerInch;
const QSizeF kPageSize = QPageSize(QPageSize::A4).sizePoints() * (kUnitsPerInch / 72);
// A window's point is drawn a little smaller than on the screen; the widest are
// narrowed to the text.
constexpr double kPictureScale = 0.75;
// A picture that would move on to the next page shrinks into the rest of this one, as
// long as it keeps this much of its size; a page is then never left half empty.
constexpr double kSmallestPicture = 0.6;
// What the layout adds around a picture beyond its paragraph's margins, so a shrunk
// picture and its caption do end on their page.
constexpr double kFitSlack = 16;
// Rules of the tables: one thin grey line between cells.
constexpr double kRuleWidth = 0.75;
const QColor kRuleColour(0x99, 0x99, 0x99);
constexpr double kCellPadding = 3;
constexpr double kTableGap = 8;
// Space above and below a heading of each level (1 to 3), in the document's unit: a
// heading stands closer to what it heads than to what comes before it.
constexpr double kHeadingAbove[] = {0, 18, 13};
constexpr double kHeadingBelow[] = {8, 6, 4};
// Body lines stand this far apart, times the text font's line spacing, whatever font a
// piece of code on them brings.
constexpr double kLineHeight = 1.12;
// A caption: close under its picture, and apart from what follows.
constexpr double kCaptionAbove = 2;
constexpr double kCaptionBelow = 14;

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

// Each picture the guide names comes from the pictures folder, at its size in points
// (the files hold two pixels per point) and standing centred in a paragraph of its own.
// A picture the Markdown names but the document lost (one without a description is
// dropped) fails as a missing one would.
bool placePictures(QTextDocument& guide, const QString& markdown, const QDir& pictures) {
    static const QRegularExpression pictureLink(QStringLiteral("!\\[[^\\]]+\\]\\("));
    qsizetype placed = 0;
    const double textWidth = kPageSize.width() - 2 * kMargin;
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
            }
        }
    }
    if (placed != markdown.count(QStringLiteral("![")) || placed != markdown.count(pictureLink))
        return fail(QStringLiteral("ein Bild der Anleitung hat keine Beschreibung in [ ]"));
    return true;
}

// The Markdown's tables come with an outset frame around every cell and space between
// them, which prints as double lines; one thin rule between the cells reads as a table.
void ruleTables(QTextDocument& guide) {
    for (QTextBlock block = guide.begin(); block.isValid(); block = block.next()) {
        QTextTable* table = QTextCursor(block).currentTable();
        if (!table || table->format().borderCollapse())
            continue;
        QTextTableFormat format = table->format();
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        // The head row of the Markdown's table; it starts every page the table runs onto.
        format.setHeaderRowCount(1);
        format.setTopMargin(kTableGap);
        format.setBottomMargin(kTableGap);
        format.setBorderCollapse(true);
        format.setCellSpacing(0);
        format.setCellPadding(kCellPadding);
        format.setBorder(kRuleWidth);
        format.setBorderBrush(kRuleColour);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        // A message and what it means: the meaning gets the wider column.
        if (table->columns() == 2)
            format.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 38),
                                              QTextLength(QTextLength::PercentageLength, 62)});
        table->setFormat(format);
        for (int row = 0; row < table->rows(); ++row) {
            for (int column = 0; column < table->columns(); ++column) {
                QTextTableCell cell = table->cellAt(row, column);
                QTextTableCellFormat rules = cell.format().toTableCellFormat();
                rules.setBorder(kRuleWidth);
                rules.setBorderBrush(kRuleColour);
                rules.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
                cell.setFormat(rules);
            }
        }
    }
}

bool isCaption(const QTextBlock& block);
bool isPicture(const QTextBlock& block);

// The Markdown's list marks are placed by the layout, which puts a bullet or a box
// above the middle of the letters and a number off the line's baseline once lines have
// a height of their own; a mark set as text in the line sits on it as a reader expects.
// The item keeps its indent, and its lines after the first start under its text.
// `number` is the item's own, taken before any item left its list.
void setListMark(QTextBlock block, const QString& number) {
    QTextList* list = block.textList();
    const QTextBlockFormat::MarkerType box = block.blockFormat().marker();
    const bool numbered = list->format().style() == QTextListFormat::ListDecimal;
    QString mark = QStringLiteral("•");
    QString widest = mark;
    if (box != QTextBlockFormat::MarkerType::NoMarker) {
        mark = box == QTextBlockFormat::MarkerType::Checked ? QStringLiteral("☑") : QStringLiteral("☐");
        widest = mark;
    } else if (numbered) {
        mark = number;
        widest = QStringLiteral("0.");  // every item of a list hangs as far as its widest mark
    }
    const QString gap(QChar(0x2002));  // an en space
    const QFontMetricsF metrics(block.charFormat().font());
    const double hang = metrics.horizontalAdvance(widest + gap);
    const double indent = list->format().indent() * block.document()->indentWidth();
    list->remove(block);
    // Taken only now: before, it still names the list.
    QTextBlockFormat format = block.blockFormat();
    format.setMarker(QTextBlockFormat::MarkerType::NoMarker);
    format.setIndent(0);
    format.setLeftMargin(indent);
    format.setTextIndent(-hang);
    QTextCursor cursor(block);
    cursor.setBlockFormat(format);
    QTextCharFormat plain = block.begin().fragment().charFormat();
    plain.setFontWeight(QFont::Normal);
    plain.setFontItalic(false);
    cursor.insertText(mark + gap, plain);
}

// The writer's spacing rules, for every block the Markdown made.
void spaceBlocks(QTextDocument& guide) {
    const double lineHeight = QFontMetricsF(guide.defaultFont()).lineSpacing() * kLineHeight;
    std::vector<std::pair<QTextBlock, QString>> items;
    for (QTextBlock block = guide.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (const int level = format.headingLevel(); level >= 1 && level <= 3) {
            format.setTopMargin(kHeadingAbove[level - 1]);
            format.setBottomMargin(kHeadingBelow[level - 1]);
        } else if (isPicture(block)) {
            continue;
        } else {
            format.setLineHeight(lineHeight, QTextBlockFormat::FixedHeight);
            if (isCaption(block) && isPicture(block.previous())) {
                format.setTopMargin(kCaptionAbove);
                format.setBottomMargin(kCaptionBelow);
                // A table takes no margin from the block above it: it keeps the gap itself.
                if (QTextTable* table = QTextCursor(block.next()).currentTable()) {
                    QTextTableFormat apart = table->format();
                    apart.setTopMargin(kCaptionBelow);
                    table->setFormat(apart);
                }
            }
        }
        QTextCursor(block).setBlockFormat(format);
        if (block.textList())
            items.emplace_back(block, block.textList()->itemText(block));
    }
    for (const auto& [block, number] : items)
        setListMark(block, number);
}

void paginate(QTextDocument& guide) {
    guide.setUseDesignMetrics(true);
    guide.setPageSize(kPageSize);
    QTextFrameFormat root = guide.rootFrame()->frameFormat();
    root.setMargin(kMargin);
    guide.rootFrame()->setFrameFormat(root);
}

int pageOf(double y) {
    return static_cast<int>(y / kPageSize.height());
}

// The paragraph under a picture that only describes it: all of it in italics.
bool isCaption(const QTextBlock& block) {
    if (!block.isValid() || block.length() <= 1)
        return false;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        if (!it.fragment().charFormat().fontItalic())
            return false;
    return true;
}

void resizePicture(QTextDocument& guide, const QTextBlock& block, double scale) {
    const QTextFragment fragment = block.begin().fragment();
    QTextImageFormat format = fragment.charFormat().toImageFormat();
    format.setWidth(format.width() * scale);
    format.setHeight(format.height() * scale);
    QTextCursor cursor(&guide);
    cursor.setPosition(fragment.position());
    cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
    cursor.setCharFormat(format);
}

void breakBefore(const QTextBlock& block) {
    QTextBlockFormat format = block.blockFormat();
    format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    QTextCursor(block).setBlockFormat(format);
}

// Laid out again only from a change on, the pages after it keep stale places (and print
// blank where text belongs); the whole guide is laid out anew.
void relayout(QTextDocument& guide) {
    guide.markContentsDirty(0, guide.characterCount());
}

// Only a block of one character (and its end) is looked into: an empty block's
// fragment is not one to ask, and the last block of a guide that ends in a table is
// empty.
bool isPicture(const QTextBlock& block) {
    if (!block.isValid() || block.length() != 2)
        return false;
    const QTextFragment fragment = block.begin().fragment();
    return fragment.isValid() && fragment.charFormat().isImageFormat();
}

double pictureHeight(const QTextBlock& picture) {
    return picture.begin().fragment().charFormat().toImageFormat().height();
}

// Where a picture and its caption stand on the pages, against what stands before them.
struct PictureSpan {
    double previousEnd;  // of the block or table before the picture
    double top;          // of the picture itself; a line pushed on keeps its block behind
    double around;       // the picture's paragraph beyond the picture
    double end;          // of the caption, or of the picture without one

    bool together() const { return pageOf(top) == pageOf(previousEnd) && pageOf(end) == pageOf(top); }
    double room() const { return (pageOf(previousEnd) + 1) * kPageSize.height() - kMargin - previousEnd; }
};

std::optional<PictureSpan> spanOf(QAbstractTextDocumentLayout& layout, const QTextBlock& picture) {
    const QTextBlock before = picture.previous();
    const QTextBlock caption = picture.next();
    const QRectF block = layout.blockBoundingRect(picture);  // lays the block out
    const QTextLine line = picture.layout()->lineAt(0);
    if (!before.isValid() || !line.isValid())
        return std::nullopt;
    const QTextTable* table = QTextCursor(before).currentTable();
    const QTextBlockFormat paragraph = picture.blockFormat();
    PictureSpan span;
    span.previousEnd = table ? layout.frameBoundingRect(const_cast<QTextTable*>(table)).bottom()
                             : layout.blockBoundingRect(before).bottom();
    span.top = block.top() + line.y();
    span.around = line.height() - pictureHeight(picture) + paragraph.topMargin() + paragraph.bottomMargin();
    span.end = isCaption(caption) ? layout.blockBoundingRect(caption).bottom() : block.bottom();
    if (isCaption(caption))
        span.around += layout.blockBoundingRect(caption).height();
    return span;
}

// A heading at the foot of a page, with what it heads on the next, moves on with it. What
// a picture does is the picture's to decide (below).
void keepWithItsText(QTextDocument& guide, const QTextBlock& heading) {
    const QTextBlock next = heading.next();
    if (!next.isValid() || isPicture(next))
        return;
    QAbstractTextDocumentLayout& layout = *guide.documentLayout();
    const double top = layout.blockBoundingRect(heading).top();
    const QRectF following = layout.blockBoundingRect(next);  // lays the block out
    const QTextLine first = next.layout()->lineAt(0);
    if (!first.isValid() || pageOf(top) == pageOf(following.top() + first.y() + first.height()))
        return;
    breakBefore(heading);
    relayout(guide);
}

// A picture (with its caption) that does not fit the rest of its page would move on
// and leave the page half empty: it shrinks into the rest of the page instead. One that
// would have to shrink too far moves on, and a heading right above it goes with it.
// Page by page from the start, so what a page break moves is looked at where it lands.
void placeOnPages(QTextDocument& guide) {
    QAbstractTextDocumentLayout& layout = *guide.documentLayout();
    for (QTextBlock block = guide.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() > 0)
            keepWithItsText(guide, block);
        if (!isPicture(block))
            continue;
        const double natural = pictureHeight(block);
        // The caption's lines can change page with the picture; a second look settles it.
        for (int look = 0; look < 3; ++look) {
            const std::optional<PictureSpan> span = spanOf(layout, block);
            if (!span || span->together())
                break;
            const double height = (span->room() - span->around - kFitSlack) * (1 - 0.05 * look);
            if (height < kSmallestPicture * natural) {
                // It moves on by itself; a page break of its own would push it one page
                // further.
                const QTextBlock before = block.previous();
                if (before.blockFormat().headingLevel() > 0)
                    breakBefore(before);
                break;
            }
            resizePicture(guide, block, std::min(height, natural) / pictureHeight(block));
            relayout(guide);
        }
        relayout(guide);
    }
}

// Each page of the laid-out guide, scaled from the document's unit to the PDF's, with
// its number at the right of the bottom margin.
void printPages(QTextDocument& guide, QPdfWriter& pdf) {
    QPainter painter(&pdf);
    const double scale = pdf.resolution() / kUnitsPerInch;
    QFont numberFont = guide.defaultFont();
    for (int page = 0; page < guide.pageCount(); ++page) {
        if (page > 0)
            pdf.newPage();
        const QRectF view(0, page * kPageSize.height(), kPageSize.width(), kPageSize.height());
        painter.save();
        painter.scale(scale, scale);
        painter.translate(0, -view.top());
        painter.setClipRect(view);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = view;
        context.palette.setColor(QPalette::Text, Qt::black);
        guide.documentLayout()->draw(&painter, context);
        painter.restore();

        painter.setFont(numberFont);
        const QRectF margin(kMargin * scale, (kPageSize.height() - kMargin) * scale,
                            (kPageSize.width() - 2 * kMargin) * scale, kMargin / 2 * scale);
        painter.drawText(margin, Qt::AlignRight | Qt::AlignVCenter, QString::number(page + 1));
    }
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
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        printPages(guide, pdf);
    }
    if (file.size() == 0 || !file.commit())
        return fail(QStringLiteral("%1 lässt sich nicht schreiben: %2").arg(target, file.errorString()));
    return true;
}

bool writeGuide(const QStringList& arguments, bool desk, const QString& packageFile) {
    const std::optional<QString> source = readText(arguments[0]);
    if (!source || !quotesOnlyTheProgram(*source, arguments.mid(3)))
        return false;
    const std::optional<QString> forBuild = guideForBuild(*source, desk);
    if (!forBuild)
        return fail(QStringLiteral("%1: die Marken der Pult-Teile passen nicht zusammen").arg(arguments[0]));
    const std::optional<QString> markdown = withPackageFile(*forBuild, packageFile);
    if (!markdown)
        return fail(QStringLiteral("%1 nennt die Paketdatei, aber --paket fehlt").arg(arguments[0]));

    QTextDocument guide;
    QFont font;
    font.setStyleHint(QFont::SansSerif);
    font.setFamily(QStringLiteral("Sans Serif"));
    font.setPointSizeF(10.5);
    guide.setDefaultFont(font);
    guide.setDefaultStyleSheet(QStringLiteral("code { font-family: monospace; }"));
    guide.setMarkdown(*markdown);
    if (!placePictures(guide, *markdown, QDir(arguments[1])))
        return false;
    ruleTables(guide);
    spaceBlocks(guide);
    paginate(guide);
    placeOnPages(guide);
    return writePdf(guide, arguments[2]);
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption withoutDesk(QStringLiteral("ohne-pult"),
                                         QStringLiteral("Ohne die Teile über das grafische Pult"));
    const QCommandLineOption packageFile(QStringLiteral("paket"),
                                         QStringLiteral("Der Dateiname des Installationspakets"),
                                         QStringLiteral("DATEI"));
    parser.addOptions({withoutDesk, packageFile});
    parser.process(application);
    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() < 4) {
        std::fputs(
            "Aufruf: lumdeck-guide [--ohne-pult] [--paket DATEI] QUELLE.md BILDER ZIEL.pdf "
            "PROGRAMMQUELLE…\n",
            stderr);
        return 2;
    }
    return writeGuide(arguments, !parser.isSet(withoutDesk), parser.value(packageFile)) ? 0 : 1;
}
