#include "system/PdfViewer.h"

#include <QProcess>
#include <QStandardPaths>

PdfViewerCheck::PdfViewerCheck(QString xdgMime, std::chrono::milliseconds bound)
    : _xdgMime(std::move(xdgMime)), _bound(bound) {}

PdfViewer PdfViewerCheck::find() const {
    const QString xdgMime = QStandardPaths::findExecutable(_xdgMime);
    if (xdgMime.isEmpty())
        return PdfViewer::unknown;
    QProcess query;
    query.setStandardErrorFile(QProcess::nullDevice());
    query.start(xdgMime,
                {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("application/pdf")},
                QIODevice::ReadOnly);
    if (!query.waitForStarted())
        return PdfViewer::unknown;
    if (!query.waitForFinished(static_cast<int>(_bound.count()))) {
        query.kill();
        query.waitForFinished();
        return PdfViewer::unknown;
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return PdfViewer::unknown;
    // The answer is the desktop file of the default application, or nothing at all.
    return query.readAllStandardOutput().trimmed().isEmpty() ? PdfViewer::none : PdfViewer::registered;
}
