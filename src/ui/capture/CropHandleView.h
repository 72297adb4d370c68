#pragma once

#include "ui/capture/CropHandleTracker.h"
#include "ui/capture/CropMaskView.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QAbstractScrollArea;
class QTouchEvent;

// The crop screen's touch layer: a handle at each corner of the selection and a help message.
// One finger on a handle or inside the selection drags it; two fingers twisted far enough ask the
// delegate to turn the photo; every other touch pans the scroll view underneath. The mouse acts
// as one finger; arrow keys move the selection and Shift with an arrow resizes it.
class CropHandleView : public QWidget {
    Q_OBJECT
public:
    explicit CropHandleView(const QRectF& frame, QWidget* parent = nullptr);

    // Only stores the selection: neither redraws nor tells the mask view.
    QRectF maskRect() const { return m_tracker.maskRect(); }
    void setMaskRect(const QRectF& rect) { m_tracker.setMaskRect(rect); }

    CropMaskView* maskView() const { return m_maskView; }
    void setMaskView(CropMaskView* maskView) { m_maskView = maskView; }
    QAbstractScrollArea* scrollView() const { return m_scrollView; }
    void setScrollView(QAbstractScrollArea* scrollView) { m_scrollView = scrollView; }
    QPixmap handleImage() const { return m_handleImage; }
    void setHandleImage(const QPixmap& image) { m_handleImage = image; }

    const CropHandleTracker& tracker() const { return m_tracker; }
    bool messageHidden() const { return m_tracker.messageHidden(); }

    // Hides the help message for good.
    void dismissMessage();

    // The help message's text and box.
    static QString helpMessage();

    // Keyboard steps, in points.
    static constexpr double keyStep = 10;
    // Shift+arrow never makes the selection smaller than this.
    static constexpr double keyMinimumSize = 20;

signals:
    // A touch message went on to the scroll view.
    void touchesForwarded(CropHandleTracker::Phase phase);

signals:
    // The person twisted the photo far enough to turn it a quarter turn.
    void rotationRequested(bool clockwise);
    // The person took hold of the selection or moved it (finger, mouse or keys).
    void selectionTouched();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void touchEvent(QTouchEvent* event);
    void apply(const CropHandleTracker::Reaction& reaction,
               const CropHandleTracker::Touches& touches);
    void forward(CropHandleTracker::Phase phase, const CropHandleTracker::Touches& touches);
    void setSelection(const QRectF& rect);

    CropHandleTracker m_tracker;
    QPointer<QAbstractScrollArea> m_scrollView;
    QPointer<CropMaskView> m_maskView;
    QPixmap m_handleImage;
    // Where a forwarded pan began, and the scroll position then.
    QPointF m_panStart;
    QPoint m_panStartOffset;
};
