#pragma once

#include "system/PdfViewer.h"

#include <QString>

#include <optional>

// What the alert says when the guide does not open.
struct GuideAlert {
    QString message;
    QString informative;
};

// A guide that is missing, or that the opener could not show, asks for the package
// again; without any program for PDF files that advice would lead the wrong way, so
// the alert says so and names the guide's file, which the streamer can open later.
GuideAlert guideAlert(const QString& guide, bool found, PdfViewer viewer);

// Opens the guide with the desktop's program for PDF files; when that cannot work, what
// the alert says instead. The opener answers success as soon as it starts, so a desktop
// without any PDF program is asked about first.
std::optional<GuideAlert> openGuide(const QString& guide, const PdfViewerCheck& viewers);
