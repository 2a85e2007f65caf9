/*
 * Thins a polyline by splitting spans at their farthest point until the points between the ends of
 * each span lie within the tolerance. The flags in keep collect the chosen points, which are then
 * read out in index order.
 */
#include "polylinesimplify.h"

#include <QPair>

#include <cmath>

namespace PolylineSimplify {

namespace {

// Distance from (px, py) to the segment (ax, ay)-(bx, by).
qreal distanceToSegment(qreal px, qreal py, qreal ax, qreal ay, qreal bx, qreal by)
{
    const qreal dx = bx - ax;
    const qreal dy = by - ay;
    const qreal lengthSquared = dx * dx + dy * dy;
    // Stays 0 when both ends coincide, which makes the result the distance to that one point and
    // avoids a division by zero.
    qreal t = 0.0;
    if (lengthSquared > 0.0)
        t = qBound<qreal>(0.0, ((px - ax) * dx + (py - ay) * dy) / lengthSquared, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

} // namespace

QVector<int> keptPoints(const qreal *xs, const qreal *ys, int count, qreal tolerance)
{
    QVector<int> kept;
    if (count <= 0)
        return kept;
    if (count <= 2) {
        for (int i = 0; i < count; ++i)
            kept.append(i);
        return kept;
    }

    QVector<bool> keep(count, false);
    keep[0] = true;
    keep[count - 1] = true;
    // Spans still to split, without recursion.
    QVector<QPair<int, int>> spans { { 0, count - 1 } };
    while (!spans.isEmpty()) {
        const QPair<int, int> span = spans.takeLast();
        const int a = span.first;
        const int b = span.second;
        int farthest = -1;
        // Starting at the tolerance means that a point exactly that far away is left out.
        qreal farthestDistance = tolerance;
        for (int i = a + 1; i < b; ++i) {
            const qreal d = distanceToSegment(xs[i], ys[i], xs[a], ys[a], xs[b], ys[b]);
            // A NaN would lose the comparison below and the point would be dropped, so it becomes
            // the split point at once.
            if (!std::isfinite(d)) {
                farthest = i;
                break;
            }
            if (d > farthestDistance) {
                farthestDistance = d;
                farthest = i;
            }
        }
        if (farthest < 0)
            continue;
        keep[farthest] = true;
        // Both parts are shorter than the span, so the loop ends; the order in which they are
        // handled does not affect the result.
        spans.append({ a, farthest });
        spans.append({ farthest, b });
    }

    for (int i = 0; i < count; ++i) {
        if (keep[i])
            kept.append(i);
    }
    return kept;
}

} // namespace PolylineSimplify
