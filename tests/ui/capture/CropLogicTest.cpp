// The crop screen's logic as numbers: hit test, drag, twist, touch routing and the mapping of the
// selection onto the photo.

#include "ui/capture/CropGeometry.h"
#include "ui/capture/CropHandleTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Handle = CropHandleTracker::Handle;
using Phase = CropHandleTracker::Phase;
using Touches = CropHandleTracker::Touches;

// The edges lie at x 44 and 276 and at y 186 and 306; the points and expected frames in the tests
// below are worked out from them.
const QRectF selection(44, 186, 232, 120);

// A touch carries two points. The second is put 64 lower so that it can't pass for the first: for
// a finger on the corner (44, 186) it is (44, 250), off that corner's square. The tracker has to
// drag by the first one.
Touches one(QPointF point) {
    return {{point, point + QPointF(0, 64)}};
}

// Two fingers `length` apart about `centre`, the line between them at `degrees` (y down).
Touches two(double degrees, QPointF centre = {160, 200}, double length = 100) {
    const double radians = degrees * M_PI / 180;
    // With the default centre and length, 0 degrees gives (110, 200) and (210, 200). Swapping the
    // two touches would shift the measured angle by 180 degrees.
    const QPointF half(std::cos(radians) * length / 2, std::sin(radians) * length / 2);
    return {{centre - half, centre - half}, {centre + half, centre + half}};
}

void expectRect(const QRectF& actual, const QRectF& expected) {
    EXPECT_DOUBLE_EQ(actual.x(), expected.x());
    EXPECT_DOUBLE_EQ(actual.y(), expected.y());
    EXPECT_DOUBLE_EQ(actual.width(), expected.width());
    EXPECT_DOUBLE_EQ(actual.height(), expected.height());
}

// Each corner is grabbed in a square reaching 20 points to either side, minimum edges included,
// maximum edges not. For the corner (44, 186) that is 24 up to 64 across and 166 up to 206 down.
// The squares are tried before the inside of the selection, and where two overlap the left one
// wins over the right.
TEST(CropHandleTracker, HitTestCornerSquaresThenSelection) {
    const struct {
        const char* what;
        QRectF selection;
        QPointF point;
        Handle handle;
        // The grabbed corner minus the finger: (44, 186) - (30, 175) = (14, 11). Inside the
        // selection it is measured from the top-left corner, hence (-116, -60) for (160, 246). The
        // `{}` of the miss is a default QSizeF, which is (-1, -1) in Qt, not zero.
        QSizeF delta;
    } cases[] = {
        {"inside the top-left square", selection, {30, 175}, Handle::TopLeft, {14, 11}},
        {"the square's minimum edges are in it", selection, {24, 166}, Handle::TopLeft, {20, 20}},
        {"the square's maximum edges are not: inside the selection instead",
         selection,
         {64, 206},
         Handle::Selection,
         {-20, -20}},
        {"top-right corner from outside the selection",
         selection,
         {290, 180},
         Handle::TopRight,
         {-14, 6}},
        {"bottom-left", selection, {40, 310}, Handle::BottomLeft, {4, -4}},
        {"bottom-right", selection, {295, 325}, Handle::BottomRight, {-19, -19}},
        {"inside, away from the corners", selection, {160, 246}, Handle::Selection, {-116, -60}},
        {"outside everything", selection, {10, 10}, Handle::None, {}},
        {"a selection 30 wide: both top squares hold the point, the top-left wins",
         {100, 100, 30, 100},
         {115, 105},
         Handle::TopLeft,
         {-15, -5}},
        {"overlapping bottom squares: bottom-left wins over bottom-right",
         {100, 100, 30, 10},
         {115, 125},
         Handle::BottomLeft,
         {-15, -15}},
        {"a zero-sized selection holds nothing but its corner squares",
         {100, 100, 0, 0},
         {100, 100},
         Handle::TopLeft,
         {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CropHandleTracker tracker;
        tracker.setMaskRect(c.selection);
        tracker.initHandleFromPoint(c.point);
        EXPECT_EQ(tracker.activeHandle(), c.handle);
        EXPECT_EQ(tracker.handleDelta(), c.delta);
    }
}

// The rectangle is half open, unlike QRectF::contains, which counts points on the edges as inside.
// With width 0 both vertical edges are at x 0 and the excluded one wins, so (0, 5) is outside.
TEST(CropHandleTracker, ContainsExcludesMaximumEdgesAndEmptyRectangles) {
    EXPECT_TRUE(CropHandleTracker::containsPoint({0, 0, 10, 10}, {0, 0}));
    EXPECT_FALSE(CropHandleTracker::containsPoint({0, 0, 10, 10}, {10, 5}));
    EXPECT_FALSE(CropHandleTracker::containsPoint({0, 0, 10, 10}, {5, 10}));
    EXPECT_FALSE(CropHandleTracker::containsPoint({0, 0, 0, 10}, {0, 5}));
}

// The corner goes to the finger plus the delta stored at the grab, and the opposite corner stays.
// Grabbing at (50, 190) stores (-6, -4), so a finger at (60, 200) puts the corner at (54, 196). A
// negative side is flipped: left 344 with right 276 gives -68, returned as x 276 and width 68.
TEST(CropHandleTracker, DragsMoveTheGrabbedCornerAndStandardise) {
    const struct {
        const char* what;
        QPointF grab;
        QPointF to;
        // The minimum is applied in the direction of the drag. With the left edge at 44, x 30
        // gives width -14, stretched to -20, so the frame runs from 24 to 44, while x 44 gives 0
        // and grows to the right. A dragged top edge gives way itself: 300 becomes 286 because the
        // bottom stays at 306.
        QRectF result;
    } cases[] = {
        {"top-left keeps the bottom-right corner", {44, 186}, {54, 196}, {54, 196, 222, 110}},
        {"top-right keeps the left and bottom edges", {276, 186}, {286, 176}, {44, 176, 242, 130}},
        {"bottom-left keeps the right and top edges", {44, 306}, {34, 316}, {34, 186, 242, 130}},
        {"bottom-right keeps the top-left corner", {276, 306}, {266, 326}, {44, 186, 222, 140}},
        {"the finger's offset from the corner is kept", {50, 190}, {60, 200}, {54, 196, 222, 110}},
        {"the whole selection moves, off the view too",
         {160, 246},
         {-100, 0},
         {-216, -60, 232, 120}},
        {"top-left dragged 300 to the right flips over",
         {44, 186},
         {344, 186},
         {276, 186, 68, 120}},
        {"bottom-right up past the top edge flips down", {276, 306}, {276, 86}, {44, 86, 232, 100}},
        // The minimum (20) against a corner dragged just short of it, onto it and past it.
        {"shrinks no smaller than the minimum", {276, 306}, {44, 306}, {44, 186, 20, 120}},
        {"just above the minimum", {276, 306}, {65, 306}, {44, 186, 21, 120}},
        {"at the minimum", {276, 306}, {64, 306}, {44, 186, 20, 120}},
        {"just below the minimum", {276, 306}, {63, 306}, {44, 186, 20, 120}},
        {"top-left stops short of the bottom edge", {44, 186}, {44, 300}, {44, 286, 232, 20}},
        {"past the opposite edge by less than the minimum: on the other side",
         {276, 306},
         {30, 306},
         {24, 186, 20, 120}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CropHandleTracker tracker;
        tracker.setMaskRect(selection);
        tracker.initHandleFromPoint(c.grab);
        // An empty result means that the frame didn't change. Each case here changes it, so a
        // value has to come back.
        const std::optional<QRectF> sent = tracker.updateMaskRect(c.to);
        ASSERT_TRUE(sent.has_value());
        expectRect(*sent, c.result);
        expectRect(tracker.maskRect(), c.result);
    }
}

TEST(CropHandleTracker, AnUnchangedDragSendsNothing) {
    CropHandleTracker tracker;
    tracker.setMaskRect(selection);
    // The first touch-down also asks for a redraw, to take the message away. Dismissing it
    // beforehand leaves the grab as the only reason for the redraw checked below.
    tracker.dismissMessage();
    const auto began = tracker.touchesBegan(one({60, 200}));
    EXPECT_TRUE(began.redraw) << "grabbing redraws";
    // (60, 200) lies in the top-left square with delta (-16, -14), so moving to the same point
    // gives the corner (44, 186) again. The handle owns the touch, so nothing is forwarded either.
    const auto moved = tracker.touchesMoved(one({60, 200}));
    EXPECT_FALSE(moved.maskRect.has_value());
    EXPECT_FALSE(moved.redraw);
    EXPECT_FALSE(moved.forward.has_value());
    const auto changed = tracker.touchesMoved(one({61, 200}));
    ASSERT_TRUE(changed.maskRect.has_value());
    EXPECT_TRUE(changed.redraw);
    // The move before has already put the corner at x 45; the comparison is with the latest frame,
    // not with the one at the grab.
    EXPECT_FALSE(tracker.updateMaskRect({61, 200}).has_value());
}

struct TwistCase {
    const char* what;
    std::vector<double> angles; // first: where the fingers land; then each move
    bool cancelled;
    // Empty for no turn, true for clockwise, false for counter-clockwise. Used as a condition it
    // only tells whether there was a turn.
    std::optional<bool> rotation;
};

// Two fingers land, move through the angles, then one lifts (or the system cancels).
std::optional<bool> twist(const TwistCase& c, std::vector<Phase>* forwarded = nullptr) {
    CropHandleTracker tracker;
    tracker.setMaskRect(selection);
    std::optional<bool> rotation;
    const auto note = [&](const CropHandleTracker::Reaction& reaction) {
        if (reaction.forward && forwarded)
            forwarded->push_back(*reaction.forward);
        if (reaction.rotateClockwise) {
            EXPECT_FALSE(rotation.has_value()) << "a twist turns the photo at most once";
            rotation = reaction.rotateClockwise;
        }
    };
    // The first finger lands outside the selection, the second after it.
    const Touches start = two(c.angles.front(), {160, 60});
    // The fingers stay within 50 points of (160, 60), so no lower than y 110, while the corner
    // squares begin at y 166. No handle is grabbed that would keep the twist from starting. The
    // second call passes both touches, the old finger included.
    note(tracker.touchesBegan({start[0]}));
    note(tracker.touchesBegan(start));
    for (double angle : c.angles)
        note(tracker.touchesMoved(two(angle, {160, 60})));
    if (c.cancelled) {
        note(tracker.touchesCancelled(two(c.angles.back(), {160, 60})));
        return rotation;
    }
    note(tracker.touchesEnded(two(c.angles.back(), {160, 60})));
    // The other finger moves on a little and lifts.
    const Touches last = two(c.angles.back(), {160, 60});
    // The finger left behind must not add another turn; `note` fails if a second one arrives.
    // After it lifts, both rotation states have to be back at 0.
    note(tracker.touchesMoved({last[1]}));
    note(tracker.touchesEnded({last[1]}));
    EXPECT_EQ(tracker.trackingRotation(), 0);
    EXPECT_EQ(tracker.recordedRotation(), 0);
    return rotation;
}

// 30 and 50 degrees lie on either side of the limit. In {0, -12, 0, 60} the -12 settles
// counter-clockwise, so 60 the other way gives nothing. Across the seam the raw difference is
// wrapped by 360: -130 - 180 = -310 becomes 50, and 140 + 170 = 310 becomes -50.
TEST(CropHandleTracker, TwistsTurnOnlyPastFortyFiveDegreesInTheirFirstDirection) {
    const TwistCase cases[] = {
        {"30 degrees clockwise: a direction, but too little", {0, 10, 30}, false, std::nullopt},
        {"50 degrees clockwise turns clockwise once", {0, 20, 50}, false, true},
        {"50 degrees counter-clockwise", {0, -20, -50}, false, false},
        {"-11.25 then +60: counter-clockwise was decided", {0, -12, 0, 60}, false, std::nullopt},
        {"100 degrees clockwise", {10, 40, 110}, false, true},
        {"a cancelled 60 degree twist sends nothing", {0, 20, 60}, true, std::nullopt},
        {"10 degrees never decides a direction", {0, 10}, false, std::nullopt},
        {"across the angle's seam, 180 to -130 is 50 clockwise", {180, -160, -130}, false, true},
        {"across the seam the other way, -170 to 140 is 50 counter-clockwise",
         {-170, 170, 140},
         false,
         false},
    };
    for (const TwistCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(twist(c), c.rotation);
    }
}

// `true` records the angle of the line between the fingers as the start; `false` measures the turn
// since then, 75 - 30 = 45 degrees or pi / 4, and leaves the start alone.
TEST(CropHandleTracker, TwistMeasurementNeedsExactlyTwoTouches) {
    CropHandleTracker tracker;
    EXPECT_FALSE(tracker.computeRotationMetricsForTouches(one({1, 1}), true));
    Touches three = two(0);
    three.push_back(three.front());
    EXPECT_FALSE(tracker.computeRotationMetricsForTouches(three, true));
    ASSERT_TRUE(tracker.computeRotationMetricsForTouches(two(30), true));
    EXPECT_FLOAT_EQ(tracker.initialRotationAngle(), float(M_PI / 6));
    ASSERT_TRUE(tracker.computeRotationMetricsForTouches(two(75), false));
    EXPECT_NEAR(tracker.rotationAngle(), M_PI / 4, 1e-6);
    EXPECT_FLOAT_EQ(tracker.initialRotationAngle(), float(M_PI / 6)) << "the start stays";
}

TEST(CropHandleTracker, ThirdFingerCommitsTheTwistWithoutTurning) {
    CropHandleTracker tracker;
    tracker.touchesBegan(two(0));
    tracker.touchesMoved(two(0));
    tracker.touchesMoved(two(20));
    EXPECT_EQ(tracker.trackingRotation(), CropHandleTracker::TrackingClockwise);
    // 60 degrees would be enough for a clockwise turn if it were counted. The third touch closes
    // the twist first, so the end of the sequence reports no turn.
    Touches three = two(60);
    three.push_back({{1, 1}, {1, 1}});
    tracker.touchesMoved(three);
    EXPECT_EQ(tracker.trackingRotation(), 0);
    EXPECT_EQ(tracker.recordedRotation(), CropHandleTracker::NoRotation);
    EXPECT_FALSE(tracker.touchesEnded(three).rotateClockwise.has_value());
}

TEST(CropHandleTracker, ForwardingRules) {
    const struct {
        const char* what;
        std::vector<std::pair<Phase, Touches>> sequence;
        // Compared as a whole, so a missing, extra or reordered phase fails. In the twist case
        // five events yield three phases: the two-finger moves are held back and a single cancel
        // closes the scroll view's sequence.
        std::vector<Phase> forwarded;
    } cases[] = {
        {"one finger outside everything goes to the scroll view from began to ended",
         {{Phase::Began, one({5, 5})},
          {Phase::Moved, one({6, 8})},
          {Phase::Moved, one({9, 12})},
          {Phase::Ended, one({9, 12})}},
         {Phase::Began, Phase::Moved, Phase::Moved, Phase::Ended}},
        {"a touch on a handle is never forwarded",
         {{Phase::Began, one({44, 186})},
          {Phase::Moved, one({50, 190})},
          {Phase::Ended, one({50, 190})}},
         {}},
        {"a handle touch that is cancelled is not forwarded either",
         {{Phase::Began, one({160, 246})}, {Phase::Cancelled, one({160, 246})}},
         {}},
        {"a forwarded sequence cancelled by the system is cancelled there too",
         {{Phase::Began, one({5, 5})}, {Phase::Cancelled, one({5, 5})}},
         {Phase::Began, Phase::Cancelled}},
        {"a twist takes the sequence over: the scroll view gets a cancel instead of the end",
         {{Phase::Began, one({5, 5})},
          {Phase::Began, two(0)},
          {Phase::Moved, two(0)},
          {Phase::Moved, two(20)},
          {Phase::Ended, two(20)}},
         {Phase::Began, Phase::Began, Phase::Cancelled}},
        {"a second finger ends a corner drag; the sequence is forwarded again",
         {{Phase::Began, one({44, 186})},
          {Phase::Moved, one({50, 190})},
          {Phase::Began, two(0)},
          {Phase::Moved, one({50, 190})},
          {Phase::Ended, one({50, 190})}},
         {Phase::Began, Phase::Moved, Phase::Ended}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CropHandleTracker tracker;
        tracker.setMaskRect(selection);
        std::vector<Phase> forwarded;
        // Only a touch-down grabs a handle. In the last case the second finger drops the corner,
        // so the move to (50, 190) is forwarded although that point lies in the top-left square.
        for (const auto& [phase, touches] : c.sequence) {
            CropHandleTracker::Reaction reaction;
            switch (phase) {
            case Phase::Began:
                reaction = tracker.touchesBegan(touches);
                break;
            case Phase::Moved:
                reaction = tracker.touchesMoved(touches);
                break;
            case Phase::Ended:
                reaction = tracker.touchesEnded(touches);
                break;
            case Phase::Cancelled:
                reaction = tracker.touchesCancelled(touches);
                break;
            }
            if (reaction.forward)
                forwarded.push_back(*reaction.forward);
        }
        EXPECT_EQ(forwarded, c.forwarded);
    }
}

// Hiding the message doesn't depend on who gets the touch: (5, 5) grabs nothing and goes on to the
// scroll view, yet the redraw that removes the message is asked for. Dismissing it again returns
// false, as nothing is left to hide.
TEST(CropHandleTracker, FirstTouchDownHidesTheMessageEvenWhenForwarded) {
    CropHandleTracker tracker;
    tracker.setMaskRect(selection);
    EXPECT_FALSE(tracker.messageHidden());
    const auto reaction = tracker.touchesBegan(one({5, 5}));
    EXPECT_TRUE(tracker.messageHidden());
    EXPECT_TRUE(reaction.redraw);
    EXPECT_EQ(reaction.forward, Phase::Began);
    EXPECT_FALSE(tracker.dismissMessage()) << "hidden for good";
}

TEST(CropHandleTracker, HandleCornersInDrawingOrder) {
    CropHandleTracker tracker;
    tracker.setMaskRect(selection);
    // Down the left side, then down the right, not around the frame; the comparison depends on the
    // order.
    const std::vector<QPointF> expected{{44, 186}, {44, 306}, {276, 186}, {276, 306}};
    EXPECT_EQ(tracker.handleCorners(), expected);
}

// The crop screen's scroll view frame in these examples: 320 x 416 at the origin, offset (0, 0).
TEST(CropGeometry, FitAndMappingOfTheInitialSelection) {
    const struct {
        const char* what;
        QSizeF photo;
        // The smaller of 320 / width and 416 / height. For 320 x 480 that is 0.8667, which makes
        // the photo 277.33 wide; the 42.67 left over is split into two bars of 21.33, the offset
        // below.
        float scale;
        QPointF offset;
        QRectF mapped;
        unsigned minimumResolution;
    } cases[] = {
        {"a 320 x 480 picture of the screen",
         {320, 480},
         416.f / 480,
         {21.333333, 0},
         {26, 215, 268, 138},
         321},
        {"a photo displayed 1200 x 1600 is fitted by height",
         {1200, 1600},
         0.26f,
         {4, 0},
         {154, 715, 892, 462},
         0},
        {"a wide photo is fitted by width", {1600, 1200}, 0.2f, {0, 88}, {220, 490, 1160, 600}, 0},
        {"a photo that fits unchanged keeps scale 1",
         {320, 416},
         1,
         {0, 0},
         {44, 186, 232, 120},
         0},
        {"a small photo is enlarged like the image view shows it",
         {160, 208},
         2,
         {0, 0},
         {22, 93, 116, 60},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto parameters = CropGeometry::scrollParameters({320, 416}, c.photo);
        EXPECT_FLOAT_EQ(parameters.scaleFactor, c.scale);
        EXPECT_NEAR(parameters.offsetDueToAspect.x(), c.offset.x(), 1e-4);
        EXPECT_NEAR(parameters.offsetDueToAspect.y(), c.offset.y(), 1e-4);
        // Takes off the bars, divides by the scale and rounds: for 1200 x 1600, (44 - 4) / 0.26 =
        // 153.8 becomes 154 and 120 / 0.26 = 461.5 becomes 462. Whole results let the exact
        // comparison below hold although the scale is a float.
        const QRectF mapped =
            CropGeometry::maskRectToImageRect(CropGeometry::initialSelection, {0, 0}, parameters);
        expectRect(mapped, c.mapped);
        EXPECT_EQ(CropGeometry::minimumResolution(c.photo.toSize(), mapped), c.minimumResolution);
    }
}

// Rounding half up would give -1 for y and half to even would give 0 for x; the expected -2 and 1
// rule out both. The negative y also shows that a selection starting above the photo isn't clipped
// by the mapping.
TEST(CropGeometry, ContentOffsetAndRoundingHalvesAwayFromZero) {
    CropGeometry::ScrollParameters parameters;
    parameters.scaleFactor = 2;
    parameters.offsetDueToAspect = QPointF(0, 10);
    const QRectF mapped = CropGeometry::maskRectToImageRect({1, 5, 3, 5}, {0, 2}, parameters);
    // (1 / 2, (5 + 2 - 10) / 2, 3 / 2, 5 / 2) = (0.5, -1.5, 1.5, 2.5)
    expectRect(mapped, {1, -2, 2, 3});
}

// A frame in photo pixels shown as a selection maps back onto the same pixels.
TEST(CropGeometry, PhotoRectanglesShownAsSelectionsMapBack) {
    const QSizeF frame(320, 416);
    for (const QSizeF& photo : {QSizeF(1200, 1600), QSizeF(4000, 3000), QSizeF(320, 480)}) {
        const CropGeometry::ScrollParameters parameters =
            CropGeometry::scrollParameters(frame, photo);
        for (const QPointF& offset : {QPointF(0, 0), QPointF(12, 30)}) {
            // Frames are whole pixels.
            const QRectF rect(QRect(int(photo.width()) / 5, int(photo.height()) / 3,
                                    int(photo.width()) / 2, int(photo.height()) / 4));
            // The inverse: multiply by the scale, add the bars, subtract the scroll. For 1200 x
            // 1600 unscrolled, x 240 is shown at 240 * 0.26 + 4 = 66.4 and maps back to 240.
            // Rounding removes the float error only because the rectangle starts on whole pixels,
            // hence the integer divisions above.
            const QRectF shown = CropGeometry::imageRectToMaskRect(rect, offset, parameters);
            expectRect(CropGeometry::maskRectToImageRect(shown, offset, parameters), rect);
        }
    }
}

} // namespace
