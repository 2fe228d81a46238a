/*
 * Checks guideAlert(), which builds the two texts shown when the quick guide could not be opened.
 * The message is the same in each case; only the informative text depends on whether the guide was
 * found and on what is known of PDF programs.
 */
#include "app/GuideAlert.h"

#include "testing/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

TEST(GuideAlert, WithoutAPdfProgramItSaysSoAndNamesTheGuide) {
    const QString guide = QStringLiteral("/usr/share/korvo-lumdeck/Kurzanleitung.pdf");
    const QString reinstall =
        QStringLiteral("Bitte Korvo Lumdeck mit dem Installationspaket erneut installieren.");
    const QString noProgram = QStringLiteral(
        "Auf diesem Rechner ist kein Programm für PDF-Dateien installiert. Bitte ein PDF-Programm "
        "installieren "
        "und die Kurzanleitung damit öffnen: /usr/share/korvo-lumdeck/Kurzanleitung.pdf");
    const struct {
        const char* why;
        bool found;
        PdfViewer viewer;
        QString informative;
    } cases[] = {
        {"no PDF program", true, PdfViewer::none, noProgram},
        {"the opener failed", true, PdfViewer::registered, reinstall},
        {"the opener failed, nothing known of PDF programs", true, PdfViewer::unknown, reinstall},
        {"the guide is missing", false, PdfViewer::none, reinstall},
        {"the guide is missing, a PDF program there", false, PdfViewer::registered, reinstall},
    };
    // A missing guide outweighs a missing PDF program: with found false and PdfViewer::none the
    // text asks for a new installation, since a PDF program would have nothing to open.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.why);
        const GuideAlert alert = guideAlert(guide, test.found, test.viewer);
        EXPECT_EQ(alert.message, QStringLiteral("Die Kurzanleitung konnte nicht geöffnet werden."));
        EXPECT_EQ(alert.informative, test.informative);
    }
}

}  // namespace
