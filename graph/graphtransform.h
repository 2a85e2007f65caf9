#pragma once

#include <QVector>
#include <QtGlobal>

// The mapping between a graph's units (Hz, dB) and its pixels, and the
// frequency grid of one point per horizontal pixel. The ranges and the size
// are the graph's settings; the derived values are computed by update().
struct GraphTransform
{
    double xMin = 0.0;
    double xMax = 1.0;
    double yMin = 0.0;
    double yMax = 1.0;
    int width = 1;
    int height = 1;

    double pixelsPerOctave = 0.0;
    double yScale = 0.0; // pixel = yScale * dB + yOffset
    double yOffset = 0.0;

    // True when the settings give a finite transform and a non-empty grid:
    // a positive size, 0 < xMin < xMax and yMin != yMax.
    bool isDrawable() const;
    // Computes the derived values from the settings.
    void update();

    double xToPix(double x) const;
    double yToPix(double y) const { return yScale * y + yOffset; }

    // `width` points from xMin up by a constant ratio, one step per pixel;
    // the last lies one step below xMax.
    QVector<qreal> grid() const;

    // The grid of the last update() and its pixels, computed once for all
    // the curves of a rebuild (they share the grid's data).
    QVector<qreal> cachedGrid;
    QVector<qreal> cachedGridPix;
    // The pixels of x: from the cache when x is the cached grid itself.
    QVector<qreal> xToPix(const QVector<qreal> &x) const;
};
