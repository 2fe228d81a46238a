// Build tool: renders the German guide from its Markdown source into the PDF that
// the program opens from its "Hilfe" menu.
//   lumdeck-guide Kurzanleitung.md Kurzanleitung.pdf

#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPdfWriter>
#include <QTextDocument>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        std::fputs("Aufruf: lumdeck-guide QUELLE.md ZIEL.pdf\n", stderr);
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s lässt sich nicht lesen\n", argv[1]);
        return 1;
    }

    QTextDocument guide;
    QFont font;
    font.setStyleHint(QFont::SansSerif);
    font.setFamily(QStringLiteral("Sans Serif"));
    font.setPointSizeF(10.5);
    guide.setDefaultFont(font);
    guide.setDefaultStyleSheet(QStringLiteral("code { font-family: monospace; }"));
    guide.setMarkdown(QString::fromUtf8(source.readAll()));

    QPdfWriter pdf(QString::fromLocal8Bit(argv[2]));
    pdf.setTitle(QStringLiteral("Korvo Lumdeck · Kurzanleitung"));
    pdf.setCreator(QStringLiteral("Korvo Lumdeck"));
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                  QMarginsF(20, 18, 20, 18), QPageLayout::Millimeter));
    guide.print(&pdf);
    return 0;
}
