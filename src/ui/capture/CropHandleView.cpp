/*
 * Takes touch, mouse and key input for the selection and draws the corner handles, a focus outline
 * and the hint. Touch and mouse events become a list of touches for the tracker, and apply carries
 * out the Reaction it returns: it informs the mask view, emits signals, repaints and pans the
 * scroll view. Arrow keys bypass the gesture logic and change the rectangle through setSelection.
 * The tracker holds the selection that is painted here, while the mask view is told separately, so
 * a change has to reach both.
 */
#include "ui/capture/CropHandleView.h"

#include "ui/capture/CropMaskView.h"
#include "ui/kit/Drawing.h"
#include "ui/kit/Pictures.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTouchEvent>

#include <algorithm>

using Phase = CropHandleTracker::Phase;
using Touches = CropHandleTracker::Touches;

namespace {

// Both rectangles are in the view's own coordinates, so the hint stays put while the selection
// moves.
const QRectF messageBox(19, 19, 282, 132);
const QRectF messageTextRect(30, 43, 264, 110);
constexpr int messageCornerRadius = 7;

Touches touchesOf(const QList<QEventPoint>& points) {
    QList<QEventPoint> sorted = points;
    // The same finger keeps its place from one event to the next, as the angle needs.
    std::sort(sorted.begin(), sorted.end(),
              [](const QEventPoint& a, const QEventPoint& b) { return a.id() < b.id(); });
    Touches touches;
    for (const QEventPoint& point : sorted)
        touches.push_back({point.position(), point.scenePosition()});
    return touches;
}

} // namespace

CropHandleView::CropHandleView(const QRectF& frame, QWidget* parent) : QWidget(parent) {
    setGeometry(frame.toRect());
    // Without this attribute Qt delivers no touch events to the widget, and two-finger twists
    // would be lost.
    setAttribute(Qt::WA_AcceptTouchEvents);
    // Only parts of the area are painted; the rest has to let what lies beneath show through.
    setAttribute(Qt::WA_NoSystemBackground);
    // Arrow keys arrive only with the focus, which this policy lets the widget take by click and
    // by Tab.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("Text selection"));
    setAccessibleDescription(tr("Arrow keys move the selection; Shift with an arrow key resizes "
                                "it."));
    m_handleImage = Pictures::pixmap(QStringLiteral("pinhead"));
}

QString CropHandleView::helpMessage() {
    return tr("Touch and drag handles to select text to translate. Avoid including any other "
              "content. Use two fingers to rotate image.");
}

void CropHandleView::dismissMessage() {
    // The tracker answers true only the first time, so later calls cause no repaint.
    if (m_tracker.dismissMessage())
        update();
}

bool CropHandleView::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        touchEvent(static_cast<QTouchEvent*>(event));
        // Accepting keeps Qt from turning the touches into mouse events, which would drive the
        // tracker a second time.
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

void CropHandleView::touchEvent(QTouchEvent* event) {
    const Touches touches = touchesOf(event->points());
    if (event->type() == QEvent::TouchCancel) {
        apply(m_tracker.touchesCancelled(touches), touches);
        return;
    }
    // A second finger landing arrives as a TouchUpdate, so the state of each point counts besides
    // the event's type. If one event holds both a press and a release, the begin is handled before
    // the end.
    bool pressed = event->type() == QEvent::TouchBegin;
    bool released = event->type() == QEvent::TouchEnd;
    for (const QEventPoint& point : event->points()) {
        pressed = pressed || point.state() == QEventPoint::Pressed;
        released = released || point.state() == QEventPoint::Released;
    }
    // A finger that lands begins, one that lifts ends, as each finger's own message would.
    if (pressed)
        apply(m_tracker.touchesBegan(touches), touches);
    if (released)
        apply(m_tracker.touchesEnded(touches), touches);
    // A move that shares its event with a press or release needs no message of its own, because
    // those already carry the current position of every finger.
    if (!pressed && !released)
        apply(m_tracker.touchesMoved(touches), touches);
}

void CropHandleView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // The left button stands for one finger, so the mouse can drag the selection but not twist the
    // photo.
    const Touches touches{{event->position(), event->scenePosition()}};
    apply(m_tracker.touchesBegan(touches), touches);
}

void CropHandleView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const Touches touches{{event->position(), event->scenePosition()}};
    apply(m_tracker.touchesMoved(touches), touches);
}

void CropHandleView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const Touches touches{{event->position(), event->scenePosition()}};
    apply(m_tracker.touchesEnded(touches), touches);
}

void CropHandleView::apply(const CropHandleTracker::Reaction& reaction, const Touches& touches) {
    if (reaction.maskRect && m_maskView)
        m_maskView->setMaskRect(*reaction.maskRect);
    // On an end message the tracker has already let go of the handle, so a last change shows only
    // in reaction.maskRect. The active handle covers the opposite case, a grab or hold that
    // changes nothing yet.
    if (reaction.maskRect || m_tracker.activeHandle() != CropHandleTracker::Handle::None)
        emit selectionTouched();
    if (reaction.redraw)
        update();
    if (reaction.forward)
        forward(*reaction.forward, touches);
    if (reaction.rotateClockwise)
        emit rotationRequested(*reaction.rotateClockwise);
}

void CropHandleView::forward(Phase phase, const Touches& touches) {
    // The scroll view pans with a single finger; its content is the size of its frame, so there
    // is little to pan, as on the phone.
    if (m_scrollView && touches.size() == 1) {
        QScrollBar* horizontal = m_scrollView->horizontalScrollBar();
        QScrollBar* vertical = m_scrollView->verticalScrollBar();
        const QPointF point = touches.front().inView;
        if (phase == Phase::Began) {
            m_panStart = point;
            m_panStartOffset = QPoint(horizontal->value(), vertical->value());
        } else if (phase == Phase::Moved) {
            // Measured from where the pan began, not from the previous move, so the fractions
            // dropped by the casts do not add up. The content follows the finger: from offset 5, a
            // finger 10 points further left asks for 15, which the scroll bar limits to its range.
            const QPointF moved = point - m_panStart;
            horizontal->setValue(m_panStartOffset.x() - int(moved.x()));
            vertical->setValue(m_panStartOffset.y() - int(moved.y()));
        }
    }
    // Emitted for any number of fingers, and without a scroll view too.
    emit touchesForwarded(phase);
}

// Takes the rectangle as given, with no minimum size or bounds; keyPressEvent applies its limits
// before calling. The tracker's setter only stores, so the mask view and the repaint are seen to
// here.
void CropHandleView::setSelection(const QRectF& rect) {
    m_tracker.setMaskRect(rect);
    if (m_maskView)
        m_maskView->setMaskRect(rect);
    update();
    emit selectionTouched();
}

void CropHandleView::keyPressEvent(QKeyEvent* event) {
    double dx = 0;
    double dy = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        dx = -keyStep;
        break;
    case Qt::Key_Right:
        dx = keyStep;
        break;
    case Qt::Key_Up:
        dy = -keyStep;
        break;
    case Qt::Key_Down:
        dy = keyStep;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Other keys have returned by now, so only an arrow key removes the hint.
    dismissMessage();
    QRectF rect = m_tracker.maskRect();
    if (event->modifiers() & Qt::ShiftModifier) {
        // Resizing keeps the top-left corner: right and down grow, left and up shrink.
        rect.setWidth(std::max(keyMinimumSize, rect.width() + dx));
        // The minimum is applied to both sides at every resize, so a side already below it grows
        // even when the key concerns the other one.
        rect.setHeight(std::max(keyMinimumSize, rect.height() + dy));
    } else {
        // The selection stays at least partly inside the view so that it can be seen.
        const double x = std::clamp(rect.x() + dx, -rect.width() + keyStep, width() - keyStep);
        const double y = std::clamp(rect.y() + dy, -rect.height() + keyStep, height() - keyStep);
        rect.moveTo(x, y);
    }
    setSelection(rect);
    event->accept();
}

void CropHandleView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Each picture is drawn 15 points wide, from 7 before the corner to 8 after it, much smaller
    // than the 40-point square in which the tracker lets a finger grab it.
    for (const QPointF& corner : m_tracker.handleCorners())
        painter.drawPixmap(QRectF(corner.x() - 7, corner.y() - 7, 15, 15), m_handleImage,
                           QRectF(m_handleImage.rect()));
    if (hasFocus()) {
        // Where the keyboard acts: a dotted line just inside the selection.
        painter.setPen(QPen(QColor(255, 255, 255, 200), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(m_tracker.maskRect().adjusted(3, 3, -3, -3));
    }
    // Everything below belongs to the hint; anything that must show without it has to be drawn
    // above this return.
    if (m_tracker.messageHidden())
        return;
    QPainterPath box;
    CGContextAddRoundedRect(box, messageBox, messageCornerRadius);
    QFont font = this->font();
    font.setBold(true);
    font.setPixelSize(17);
    // The shadow falls below the box and its text alike.
    Drawing::drawWithShadow(painter, messageBox, QPointF(2, 10), 16, Drawing::defaultShadowColor(),
                            [&box, &font](QPainter& p) {
                                p.setPen(QPen(QColor(255, 255, 255), 2));
                                // Half transparent, so that what lies beneath stays visible behind
                                // the text.
                                p.setBrush(QColor(0, 0, 0, 128));
                                p.drawPath(box);
                                p.setPen(QColor(255, 255, 255));
                                p.setFont(font);
                                p.drawText(messageTextRect,
                                           Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                                           helpMessage());
                            });
}
