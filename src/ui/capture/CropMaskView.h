#pragma once

#include <QRectF>
#include <QWidget>

// The crop screen's dimming layer: darkens everything outside the selection and outlines it.
// Touches pass through it.
class CropMaskView : public QWidget {
    Q_OBJECT
public:
    explicit CropMaskView(const QRectF& frame, QWidget* parent = nullptr);

    // The selection, in the view's coordinates. Setting another value redraws.
    QRectF maskRect() const { return m_maskRect; }
    void setMaskRect(const QRectF& rect);

    // Whether a white line is drawn around the selection. Setting another value redraws.
    bool drawFrame() const { return m_drawFrame; }
    void setDrawFrame(bool drawFrame);

    // Draws the layer for the area `rect` (view coordinates).
    void draw(QPainter& painter, const QRectF& rect) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF m_maskRect;
    bool m_drawFrame = true;
};
