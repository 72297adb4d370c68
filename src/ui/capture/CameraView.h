#pragma once

#include <QWidget>

// The photo tabs' background: the light board of the correction screen's text band.
class CameraView : public QWidget {
    Q_OBJECT
public:
    explicit CameraView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
