#pragma once

#include <QString>

#include <chrono>

enum class PdfViewer { registered, none, unknown };

// Asks the desktop's MIME database whether any application opens PDF files, through
// xdg-mime. Opening a file succeeds as soon as the opener starts, even when it then
// finds no program; this is the way to tell beforehand. Only a plain answer counts:
// a missing or failing xdg-mime leaves it unknown.
class PdfViewerCheck {
public:
    // A bare name is looked up on PATH. xdg-mime answers at once; `bound` only keeps a
    // hanging one from freezing the window.
    explicit PdfViewerCheck(QString xdgMime = QStringLiteral("xdg-mime"),
                            std::chrono::milliseconds bound = std::chrono::seconds(3));

    PdfViewer find() const;

private:
    QString _xdgMime;
    std::chrono::milliseconds _bound;
};
