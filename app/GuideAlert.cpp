#include "app/GuideAlert.h"

#include <QDir>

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
