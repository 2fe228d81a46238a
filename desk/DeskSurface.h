#pragma once

#include <QImage>
#include <QWidget>

// The desk's background: the artwork stretched over the whole view.
class DeskSurface : public QWidget {
    Q_OBJECT

public:
    explicit DeskSurface(QWidget* parent = nullptr);

    QImage fabric() const;
    void setFabric(const QImage& fabric);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage _fabric;
};
