/*
 * Turns touch messages into changes of a selection rectangle, quarter-turn requests and messages
 * to pass on. A sequence starts in touchesBegan, which grabs a corner or the whole selection with
 * one finger, or else marks the touches as transparent. touchesMoved then drags, follows a twist
 * or forwards, and touchesEnded or touchesCancelled settles the result and clears the gesture. The
 * active handle, the two rotation states and the transparency flags carry decisions from one
 * message to the next, so the messages must arrive in that order.
 */
#include "ui/capture/CropHandleTracker.h"

#include <cmath>

bool CropHandleTracker::containsPoint(const QRectF& rect, const QPointF& point) {
    return rect.width() > 0 && rect.height() > 0 && point.x() >= rect.x() &&
           point.x() < rect.x() + rect.width() && point.y() >= rect.y() &&
           point.y() < rect.y() + rect.height();
}

// QRectF::setX moves the left edge and keeps the right one, which changes the width, so the width
// is set afterwards from the untouched argument. A rectangle at x 100 with width -30 comes out at
// x 70 with width 30.
QRectF CropHandleTracker::standardized(const QRectF& rect) {
    QRectF result = rect;
    if (result.width() < 0) {
        result.setX(rect.x() + rect.width());
        result.setWidth(-rect.width());
    }
    if (result.height() < 0) {
        result.setY(rect.y() + rect.height());
        result.setHeight(-rect.height());
    }
    return result;
}

bool CropHandleTracker::dismissMessage() {
    if (m_messageHidden)
        return false;
    m_messageHidden = true;
    return true;
}

// Stores the offset from the finger to the corner or origin it holds, so that the selection does
// not jump to the finger on the first move. A finger at (50, 190) near a corner at (44, 186) gives
// the delta (-6, -4).
void CropHandleTracker::initHandleFromPoint(const QPointF& p) {
    const double x = m_maskRect.x();
    const double y = m_maskRect.y();
    const double w = m_maskRect.width();
    const double h = m_maskRect.height();
    const double half = handleSquare / 2;
    // The corners first, in this order, so that where squares overlap the earlier one wins.
    const struct {
        Handle handle;
        QPointF corner;
    } corners[] = {
        {Handle::TopLeft, {x, y}},
        {Handle::TopRight, {x + w, y}},
        {Handle::BottomLeft, {x, y + h}},
        {Handle::BottomRight, {x + w, y + h}},
    };
    for (const auto& [handle, corner] : corners) {
        const QRectF square(corner.x() - half, corner.y() - half, handleSquare, handleSquare);
        if (containsPoint(square, p)) {
            m_activeHandle = handle;
            m_handleDelta = QSizeF(corner.x() - p.x(), corner.y() - p.y());
            return;
        }
    }
    // Tested after the corners, whose squares cover part of the interior; the other way round, a
    // finger just inside a corner would move the whole selection.
    if (containsPoint(m_maskRect, p)) {
        m_activeHandle = Handle::Selection;
        m_handleDelta = QSizeF(x - p.x(), y - p.y());
        return;
    }
    m_activeHandle = Handle::None;
}

std::optional<QRectF> CropHandleTracker::updateMaskRect(const QPointF& p) {
    if (m_activeHandle == Handle::None)
        return std::nullopt;
    // Where the held corner or origin belongs now. With the delta (-6, -4) and the finger at (60,
    // 200) this is (54, 196), and TopLeft turns (44, 186, 232, 120) into (54, 196, 222, 110).
    const QPointF q(p.x() + m_handleDelta.width(), p.y() + m_handleDelta.height());
    const double x = m_maskRect.x();
    const double y = m_maskRect.y();
    const double right = x + m_maskRect.width();
    const double bottom = y + m_maskRect.height();
    QRectF moved = m_maskRect;
    // Each corner case rebuilds the rectangle from the moved corner and the two edges opposite it,
    // so the width or height turns negative once the corner crosses one of them.
    switch (m_activeHandle) {
    case Handle::TopLeft:
        moved = QRectF(q.x(), q.y(), right - q.x(), bottom - q.y());
        break;
    case Handle::TopRight:
        moved = QRectF(x, q.y(), q.x() - x, bottom - q.y());
        break;
    case Handle::BottomLeft:
        moved = QRectF(q.x(), y, right - q.x(), q.y() - y);
        break;
    case Handle::BottomRight:
        moved = QRectF(x, y, q.x() - x, q.y() - y);
        break;
    case Handle::Selection:
        moved.moveTo(q);
        break;
    case Handle::None:
        break;
    }
    // No clamping: a corner dragged past the opposite edge flips the selection over. But a
    // corner stops a minimum away from the opposite edge, on whichever side it is, so that a
    // small selection never collapses to a line its handles can no longer tell apart.
    const QRectF previous = m_maskRect;
    m_maskRect = standardized(moved);
    // Moving the whole selection keeps its size, so the minimum concerns corner drags only.
    if (m_activeHandle != Handle::Selection) {
        const bool leftHandle =
            m_activeHandle == Handle::TopLeft || m_activeHandle == Handle::BottomLeft;
        const bool topHandle =
            m_activeHandle == Handle::TopLeft || m_activeHandle == Handle::TopRight;
        // The opposite edges as they were before this move; the minimum is measured from them.
        const double fixedX = leftHandle ? right : x;
        const double fixedY = topHandle ? bottom : y;
        if (m_maskRect.width() < minimumSide) {
            // With the fixed edge at 276, a left corner at 270 gives 256 to 276, and one at 280
            // gives 276 to 296. Exactly on the edge, the corner stays on its own side.
            const bool before = q.x() < fixedX || (q.x() == fixedX && leftHandle);
            m_maskRect = QRectF(before ? fixedX - minimumSide : fixedX, m_maskRect.y(), minimumSide,
                                m_maskRect.height());
        }
        if (m_maskRect.height() < minimumSide) {
            const bool before = q.y() < fixedY || (q.y() == fixedY && topHandle);
            m_maskRect = QRectF(m_maskRect.x(), before ? fixedY - minimumSide : fixedY,
                                m_maskRect.width(), minimumSide);
        }
    }
    // Exactly equal, as a rectangle comparison on the phone is (QRectF's is fuzzy).
    if (m_maskRect.x() == previous.x() && m_maskRect.y() == previous.y() &&
        m_maskRect.width() == previous.width() && m_maskRect.height() == previous.height())
        return std::nullopt;
    return m_maskRect;
}

bool CropHandleTracker::computeRotationMetricsForTouches(const Touches& touches, bool initial) {
    if (touches.size() != 2)
        return false;
    const QPointF p0 = touches[0].inWindow;
    const QPointF p1 = touches[1].inWindow;
    // The y axis points down, so a growing angle is a clockwise turn.
    const float angle = float(std::atan2(p1.y() - p0.y(), p1.x() - p0.x()));
    if (initial) {
        m_initialRotationAngle = angle;
        return true;
    }
    // Wrapped by a whole turn: the line crossing the angle's seam (fingers side by side, the
    // first on the right) is a small twist, not a large one the other way.
    float turned = angle - m_initialRotationAngle;
    // From 3.1 to -3.1 the raw difference is -6.2, which a whole turn brings to about 0.08.
    if (turned > float(M_PI))
        turned -= float(2 * M_PI);
    else if (turned < float(-M_PI))
        turned += float(2 * M_PI);
    m_rotationAngle = turned;
    return true;
}

// The direction is fixed at the first angle past directionThreshold and then kept, so a twist that
// begins clockwise and ends counter-clockwise records no rotation. A clockwise twist ending at 50
// degrees passes both thresholds and turns the photo; one ending at 40 degrees has a direction but
// records NoRotation.
void CropHandleTracker::updateOrCommitRotation(const Touches& touches, bool commit) {
    const bool measured = computeRotationMetricsForTouches(touches, false);
    const double angle = m_rotationAngle;
    if (measured && !commit) {
        if (m_trackingRotation == Undecided) {
            if (angle > directionThreshold)
                m_trackingRotation = TrackingClockwise;
            else if (angle < -directionThreshold)
                m_trackingRotation = TrackingCounterClockwise;
        }
        return;
    }
    // Reached when the gesture ends, and also from a move that no longer has two fingers; the last
    // measured angle then decides.
    m_recordedRotation = NoRotation;
    if (m_trackingRotation == TrackingCounterClockwise && angle < -rotationThreshold)
        m_recordedRotation = RotateCounterClockwise;
    if (m_trackingRotation == TrackingClockwise && angle > rotationThreshold)
        m_recordedRotation = RotateClockwise;
    // Idle together with a recorded outcome keeps touchesMoved from starting another twist before
    // the end or cancel message clears it.
    m_trackingRotation = Idle;
}

CropHandleTracker::Reaction CropHandleTracker::touchesBegan(const Touches& touches) {
    Reaction reaction;
    reaction.redraw = dismissMessage();
    m_activeHandle = Handle::None;
    m_trackingRotation = Idle;
    // A second finger landing comes here with both touches; it drops a held handle and makes the
    // sequence transparent.
    if (touches.size() == 1) {
        initHandleFromPoint(touches.front().inView);
        if (m_activeHandle != Handle::None)
            reaction.redraw = true;
    }
    // Both flags start equal. A twist later clears only the first, which is how the end knows to
    // forward Cancelled instead of Ended.
    m_transparentTouches = m_transparentEndEvents = m_activeHandle == Handle::None;
    if (m_transparentTouches)
        reaction.forward = Phase::Began;
    return reaction;
}

CropHandleTracker::Reaction CropHandleTracker::touchesMoved(const Touches& touches) {
    Reaction reaction;
    if (m_activeHandle != Handle::None) {
        if (touches.size() == 1) {
            reaction.maskRect = updateMaskRect(touches.front().inView);
            reaction.redraw = reaction.maskRect.has_value();
        } else {
            // Another count of fingers stops the drag without undoing it; the selection stays
            // where the last move put it.
            m_activeHandle = Handle::None;
            reaction.redraw = true;
        }
        if (m_activeHandle != Handle::None) {
            if (m_transparentTouches)
                reaction.forward = Phase::Moved;
            return reaction;
        }
    }
    if (m_trackingRotation != Idle) {
        updateOrCommitRotation(touches, false);
    } else if (m_recordedRotation == Nothing && computeRotationMetricsForTouches(touches, true)) {
        // Two fingers: a twist from now on, which the scroll view no longer sees.
        m_trackingRotation = Undecided;
        m_transparentTouches = false;
        // This move only supplies the start angle; the direction is judged from the next one on.
        return reaction;
    }
    if (m_transparentTouches)
        reaction.forward = Phase::Moved;
    return reaction;
}

void CropHandleTracker::finishDrag(const Touches& touches, Reaction& reaction) {
    if (touches.size() == 1)
        reaction.maskRect = updateMaskRect(touches.front().inView);
    // Released only after the last update, since updateMaskRect does nothing without an active
    // handle.
    m_activeHandle = Handle::None;
    reaction.redraw = true;
}

CropHandleTracker::Reaction CropHandleTracker::touchesEnded(const Touches& touches) {
    Reaction reaction;
    if (m_activeHandle != Handle::None)
        finishDrag(touches, reaction);
    else
        updateOrCommitRotation(touches, true);
    if (m_recordedRotation == RotateCounterClockwise)
        reaction.rotateClockwise = false;
    else if (m_recordedRotation == RotateClockwise)
        reaction.rotateClockwise = true;
    m_trackingRotation = Idle;
    // Cleared after the outcome has gone into the reaction; a new twist can start only from
    // Nothing.
    m_recordedRotation = Nothing;
    // The scroll view saw this sequence begin; a twist that took it over cancels it there.
    if (m_transparentEndEvents)
        reaction.forward = m_transparentTouches ? Phase::Ended : Phase::Cancelled;
    return reaction;
}

// A cancelled drag still keeps its selection, including the finger's last place.
CropHandleTracker::Reaction CropHandleTracker::touchesCancelled(const Touches& touches) {
    Reaction reaction;
    if (m_activeHandle != Handle::None)
        finishDrag(touches, reaction);
    // A cancelled twist never turns the photo.
    m_trackingRotation = Idle;
    m_recordedRotation = Nothing;
    if (m_transparentEndEvents)
        reaction.forward = Phase::Cancelled;
    return reaction;
}

std::vector<QPointF> CropHandleTracker::handleCorners() const {
    const QRectF& r = m_maskRect;
    return {{r.x(), r.y()},
            {r.x(), r.y() + r.height()},
            {r.x() + r.width(), r.y()},
            {r.x() + r.width(), r.y() + r.height()}};
}
