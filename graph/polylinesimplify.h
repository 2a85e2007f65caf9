#pragma once

#include <QVector>
#include <QtGlobal>

namespace PolylineSimplify {

// The points of a polyline worth drawing: the indices, in order, of a subset
// such that every point left out lies within `tolerance` of the segment drawn
// across it (Ramer-Douglas-Peucker). The first and the last point are always
// kept; a point whose distance cannot be computed (not finite) is kept too.
// A response curve has a point per horizontal pixel, most of them on flat or
// straight stretches: at a tenth of a pixel the line looks the same with a
// fraction of the points, and a software rasteriser draws far fewer triangles.
QVector<int> keptPoints(const qreal *xs, const qreal *ys, int count, qreal tolerance);

} // namespace PolylineSimplify
