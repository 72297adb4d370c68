// The rounded-rectangle path: where it starts, its corners and the cut to whole points.

#include "ui/kit/Drawing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(RoundedRect, OneClosedPathWithArcCorners) {
    const struct {
        const char* what;
        QRectF rect;
        int radius;
        QRectF bounds;
    } cases[] = {
        {"the crop help message's box", {19, 19, 282, 132}, 7, {19, 19, 282, 132}},
        {"coordinates are cut toward zero", {19.9, 19.6, 282.9, 132.2}, 7, {19, 19, 283, 132}},
        {"no radius is a plain rectangle", {0, 0, 50, 20}, 0, {0, 0, 50, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QPainterPath path;
        CGContextAddRoundedRect(path, c.rect, c.radius);
        const QRectF bounds = path.boundingRect();
        EXPECT_NEAR(bounds.x(), c.bounds.x(), 1e-9);
        EXPECT_NEAR(bounds.y(), c.bounds.y(), 1e-9);
        EXPECT_NEAR(bounds.width(), c.bounds.width(), 1e-9);
        EXPECT_NEAR(bounds.height(), c.bounds.height(), 1e-9);
        // It starts on the left edge, the radius below the top, and closes there.
        const QPainterPath::Element first = path.elementAt(0);
        EXPECT_TRUE(first.isMoveTo());
        EXPECT_DOUBLE_EQ(first.x, c.bounds.x());
        EXPECT_DOUBLE_EQ(first.y, c.bounds.y() + c.radius);
        EXPECT_EQ(path.currentPosition(), QPointF(first.x, first.y));
        EXPECT_TRUE(path.contains(c.bounds.center()));
        // A rounded corner leaves its very tip outside; its middle is on the arc.
        const double r = c.radius;
        EXPECT_EQ(path.contains(c.bounds.topLeft() + QPointF(0.3, 0.3)), r == 0);
        if (r > 0) {
            const QPointF arcMiddle = c.bounds.bottomRight() - QPointF(r, r) +
                                      QPointF(r * std::sqrt(0.5), r * std::sqrt(0.5));
            const QPointF toInside(-0.2, -0.2);
            EXPECT_TRUE(path.contains(arcMiddle + toInside));
            EXPECT_FALSE(path.contains(arcMiddle - toInside));
        }
    }
}

} // namespace
