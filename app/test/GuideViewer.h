#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Stands in for the desktop's opener of file links, so a test sees what would be opened.
class GuideViewer : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};
