#pragma once

#include <QPixmap>
#include <QWidget>

// The translate screen's background: the language band, the input band and the result band.
class ManualView : public QWidget {
    Q_OBJECT
public:
    explicit ManualView(QWidget* parent = nullptr);

    // Draws the bands across the horizontal extent of `rect` (its y and height do not matter).
    static void drawBackground(QPainter& painter, const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_background;
};
