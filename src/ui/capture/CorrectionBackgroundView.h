#pragma once

#include <QWidget>

// The correction screen's board: a picture band of 167 points over a text band, both shaded
// from top to bottom.
class CorrectionBackgroundView : public QWidget {
    Q_OBJECT
public:
    explicit CorrectionBackgroundView(QWidget* parent = nullptr);

    static constexpr int pictureAreaHeight = 167;

    // Draws the board into `rect` (the whole view).
    static void drawBackground(QPainter& painter, const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;
};
