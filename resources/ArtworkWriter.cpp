// Build tool: renders the desk artwork from its SVG sources into the PNG images the
// desk window loads, at twice their size in points, so the desk is sharp on a
// screen with two pixels per point.
//   lumdeck-artwork --family FAMILY --font FILE… [--version TEXT] ZIEL QUELLE.svg…
//
// The texts are set only in the fonts named on the command line: the machine's own
// fonts are hidden from the renderer, so the images come out the same everywhere,
// and a missing font fails the build instead of falling back to a look-alike.

#include <QByteArray>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr double kPixelsPerPoint = 2.0;
const QByteArray kVersionMark = QByteArrayLiteral("@VERSION@");

bool fail(const QString& message) {
    std::fprintf(stderr, "lumdeck-artwork: %s\n", qUtf8Printable(message));
    return false;
}

// Fontconfig then knows no fonts at all; the renderer sees only the files we add.
bool hideMachineFonts(const QTemporaryDir& scratch) {
    const QString config = scratch.filePath(QStringLiteral("fonts.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("%1 lässt sich nicht schreiben").arg(config));
    file.write("<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" +
               scratch.filePath(QStringLiteral("cache")).toUtf8() + "</cachedir></fontconfig>\n");
    return qputenv("FONTCONFIG_FILE", config.toLocal8Bit());
}

bool addFonts(const QStringList& files, const QString& family) {
    for (const QString& file : files)
        if (QFontDatabase::addApplicationFont(file) < 0)
            return fail(QStringLiteral("Schriftfamilie „%1“ fehlt: %2 lässt sich nicht als Schrift laden")
                            .arg(family, file));
    if (!QFontDatabase::families().contains(family))
        return fail(
            QStringLiteral("Schriftfamilie „%1“ fehlt: keine der Schriftdateien enthält sie").arg(family));
    return true;
}

bool render(const QString& source, const QDir& target, const QByteArray& version) {
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1 lässt sich nicht lesen").arg(source));
    QSvgRenderer svg(file.readAll().replace(kVersionMark, version));
    if (!svg.isValid())
        return fail(QStringLiteral("%1 ist kein gültiges SVG").arg(source));

    const QSizeF points = svg.viewBoxF().size();
    QImage image((points * kPixelsPerPoint).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                               QPainter::SmoothPixmapTransform);
        svg.render(&painter);
    }
    const QString png = target.filePath(QFileInfo(source).completeBaseName() + QStringLiteral(".png"));
    if (!image.save(png, "PNG"))
        return fail(QStringLiteral("%1 lässt sich nicht schreiben").arg(png));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const QTemporaryDir scratch;
    if (!scratch.isValid() || !hideMachineFonts(scratch))
        return 1;

    // Rendering needs no screen; this way the tool also runs where there is none.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QCommandLineParser options;
    const QCommandLineOption family(QStringLiteral("family"), QStringLiteral("Schriftfamilie der Texte"),
                                    QStringLiteral("FAMILIE"));
    const QCommandLineOption font(QStringLiteral("font"), QStringLiteral("Schriftdatei (mehrfach)"),
                                  QStringLiteral("DATEI"));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Text für @VERSION@ in den Quellen"),
                                     QStringLiteral("TEXT"));
    options.addOptions({family, font, version});
    options.addPositionalArgument(QStringLiteral("ZIEL"), QStringLiteral("Ordner der Bilder"));
    options.addPositionalArgument(QStringLiteral("QUELLE.svg"), QStringLiteral("Quellen"));
    options.process(application);
    const QStringList paths = options.positionalArguments();
    if (paths.size() < 2 || !options.isSet(family)) {
        std::fputs(
            "Aufruf: lumdeck-artwork --family FAMILIE --font DATEI… [--version TEXT] "
            "ZIEL QUELLE.svg…\n",
            stderr);
        return 2;
    }

    if (!addFonts(options.values(font), options.value(family)))
        return 1;
    const QDir target(paths.first());
    if (!target.mkpath(QStringLiteral("."))) {
        fail(QStringLiteral("%1 lässt sich nicht anlegen").arg(target.path()));
        return 1;
    }
    for (const QString& source : paths.mid(1))
        if (!render(source, target, options.value(version).toUtf8()))
            return 1;
    return 0;
}
