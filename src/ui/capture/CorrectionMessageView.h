#pragma once

#include <QWidget>

// The hint over the correction screen's picture: a dark rounded box with a white outline and
// text. Clear around the box, and touches pass through it.
class CorrectionMessageView : public QWidget {
    Q_OBJECT
public:
    explicit CorrectionMessageView(QWidget* parent = nullptr);

    static QString message();
    // The box, in the view's coordinates.
    static QRectF boxRect() { return QRectF(19, 29, 282, 104); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
