#pragma once

#include "system/PdfViewer.h"

#include <QString>

// What the alert says when the guide does not open.
struct GuideAlert {
    QString message;
    QString informative;
};

// A guide that is missing, or that the opener could not show, asks for the package
// again; without any program for PDF files that advice would lead the wrong way, so
// the alert says so and names the guide's file, which the streamer can open later.
GuideAlert guideAlert(const QString& guide, bool found, PdfViewer viewer);
