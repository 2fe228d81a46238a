/*
 * Turns xdg-mime's answer about application/pdf into three states: status 0 with text means
 * registered, status 0 without text means none, and everything else is unknown.
 */
#include "system/PdfViewer.h"

#include "system/BoundedRun.h"

#include <QStandardPaths>

PdfViewerCheck::PdfViewerCheck(QString xdgMime, std::chrono::milliseconds bound)
    : _xdgMime(std::move(xdgMime)), _bound(bound) {}

PdfViewer PdfViewerCheck::find() const {
    const QString xdgMime = QStandardPaths::findExecutable(_xdgMime);
    if (xdgMime.isEmpty())
        return PdfViewer::unknown;
    const BoundedRunResult query = runBounded(
        xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("application/pdf")},
        _bound);
    // A failed start leaves `ended` false and a crash leaves exitCode at -1, so both end here.
    if (!query.ended || query.exitCode != 0)
        return PdfViewer::unknown;
    // The answer is the desktop file of the default application, or nothing at all.
    return query.output.trimmed().isEmpty() ? PdfViewer::none : PdfViewer::registered;
}
