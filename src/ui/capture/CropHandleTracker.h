#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

// The crop handles' logic over points and rectangles: which handle a finger grabs, how a drag
// changes the selection, how a two-finger twist becomes a quarter turn, and which touches pass
// through to the scroll view underneath. The view feeds it touches and carries out what it
// answers.
class CropHandleTracker {
public:
    enum class Handle { None, TopLeft, TopRight, BottomLeft, BottomRight, Selection };
    // trackingRotation: idle, tracking with no direction yet, counter-clockwise, clockwise.
    enum Tracking { Idle = 0, Undecided = 1, TrackingCounterClockwise = 2, TrackingClockwise = 3 };
    // recordedRotation: nothing, a two-finger gesture that did not turn, a turn either way.
    enum Recorded { Nothing = 0, NoRotation = 1, RotateCounterClockwise = 2, RotateClockwise = 3 };
    enum class Phase { Began, Moved, Ended, Cancelled };

    // One finger on the screen: where it is in the view and in the window.
    struct Touch {
        QPointF inView;
        QPointF inWindow;
    };
    // Every finger of the event, in a stable order.
    using Touches = std::vector<Touch>;

    // What the view must do after a touch message.
    struct Reaction {
        // Pass this message, with the same touches, to the scroll view.
        std::optional<Phase> forward;
        // The selection changed: tell the dimming layer.
        std::optional<QRectF> maskRect;
        // Turn the photo a quarter turn: true clockwise.
        std::optional<bool> rotateClockwise;
        bool redraw = false;
    };

    // Corners own a square of this side centred on them.
    static constexpr double handleSquare = 40;
    // A corner drag leaves the selection at least this wide and high: smaller than its handles,
    // it stays a frame that can be seen and taken hold of.
    static constexpr double minimumSide = 20;
    // A twist needs more than this to get a direction (pi / 16, 11.25 degrees)...
    static constexpr double directionThreshold = 0.19634954084936207;
    // ...and more than this in that direction when it ends to turn the photo (pi / 4).
    static constexpr double rotationThreshold = 0.7853981633974483;

    const QRectF& maskRect() const { return m_maskRect; }
    // Only stores: neither redraws nor tells the dimming layer.
    void setMaskRect(const QRectF& rect) { m_maskRect = rect; }

    Handle activeHandle() const { return m_activeHandle; }
    QSizeF handleDelta() const { return m_handleDelta; }
    int trackingRotation() const { return m_trackingRotation; }
    int recordedRotation() const { return m_recordedRotation; }
    float initialRotationAngle() const { return m_initialRotationAngle; }
    float rotationAngle() const { return m_rotationAngle; }
    bool messageHidden() const { return m_messageHidden; }
    bool transparentTouches() const { return m_transparentTouches; }
    bool transparentEndEvents() const { return m_transparentEndEvents; }

    // Hides the help message for good; true when it was showing (the view redraws).
    bool dismissMessage();

    // Hit test: sets the active handle and the offset from the finger to what it holds.
    void initHandleFromPoint(const QPointF& point);
    // Applies a drag of the active handle to the finger position; the new selection when it
    // changed.
    std::optional<QRectF> updateMaskRect(const QPointF& point);
    // Measures the angle of the line between exactly two fingers: the start angle when
    // `initial`, otherwise the angle turned since. False, changing nothing, for any other count.
    bool computeRotationMetricsForTouches(const Touches& touches, bool initial);
    // Decides the twist's direction while it goes on, or records its outcome when it ends.
    void updateOrCommitRotation(const Touches& touches, bool commit);

    Reaction touchesBegan(const Touches& touches);
    Reaction touchesMoved(const Touches& touches);
    Reaction touchesEnded(const Touches& touches);
    Reaction touchesCancelled(const Touches& touches);

    // The four corners, where the handle pictures go: top-left, bottom-left, top-right,
    // bottom-right.
    std::vector<QPointF> handleCorners() const;

    // The rectangle (left, top, width, height) contains the point when left <= x < left + width
    // and top <= y < top + height: maximum edges excluded, an empty rectangle holds nothing.
    static bool containsPoint(const QRectF& rect, const QPointF& point);
    // A negative width or height made positive by moving the origin to the other side.
    static QRectF standardized(const QRectF& rect);

private:
    // Ends a drag at the finger's last place, as the end and cancel messages do.
    void finishDrag(const Touches& touches, Reaction& reaction);

    QRectF m_maskRect{10, 10, 20, 20};
    Handle m_activeHandle = Handle::None;
    int m_trackingRotation = Idle;
    int m_recordedRotation = Nothing;
    QSizeF m_handleDelta;
    bool m_messageHidden = false;
    bool m_transparentTouches = false;
    bool m_transparentEndEvents = false;
    float m_initialRotationAngle = 0;
    float m_rotationAngle = 0;
};
