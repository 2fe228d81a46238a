/*
 * Tries to open the guide and, when that fails, picks the alert's advice by two facts: whether the
 * file is there and whether a PDF program is.
 */
#include "app/GuideAlert.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

GuideAlert guideAlert(const QString& guide, bool found, PdfViewer viewer) {
    GuideAlert alert{QStringLiteral("Die Kurzanleitung konnte nicht geöffnet werden."),
                     QStringLiteral("Bitte Korvo Lumdeck mit dem Installationspaket erneut installieren.")};
    if (found && viewer == PdfViewer::none)
        alert.informative = QStringLiteral(
                                "Auf diesem Rechner ist kein Programm für PDF-Dateien installiert. Bitte ein "
                                "PDF-Programm installieren und die Kurzanleitung damit öffnen: %1")
                                .arg(QDir::toNativeSeparators(guide));
    return alert;
}

std::optional<GuideAlert> openGuide(const QString& guide, const PdfViewerCheck& viewers) {
    const bool found = QFileInfo(guide).isFile();
    // A missing file skips the search; unknown then leads guideAlert to the advice to reinstall.
    const PdfViewer viewer = found ? viewers.find() : PdfViewer::unknown;
    // Only a definite none skips the opener; an unknown viewer still gets its try.
    if (found && viewer != PdfViewer::none && QDesktopServices::openUrl(QUrl::fromLocalFile(guide)))
        return std::nullopt;
    return guideAlert(guide, found, viewer);
}
