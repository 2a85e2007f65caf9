/*
 * Derives the pixel scales from a graph's ranges and size and builds its logarithmic grid.
 * Conversions and grid() use the derived values, so update() must follow a change of settings.
 */
#include "graphtransform.h"

#include <cmath>

namespace {
double log2Of(double v)
{
    return std::log(v) / std::log(2.0);
}
} // namespace

bool GraphTransform::isDrawable() const
{
    // A NaN in xMin or xMax already fails the comparisons, but passes yMin != yMax, hence the
    // explicit tests.
    return width > 0 && height > 0 && xMin > 0.0 && xMax > xMin && yMin != yMax && std::isfinite(xMax)
        && std::isfinite(yMin) && std::isfinite(yMax);
}

void GraphTransform::update()
{
    // From 20 to 20480 Hz is 10 octaves: 1000 pixels give 100 per octave.
    pixelsPerOctave = (xMin > 0.0 && xMax > xMin) ? width / log2Of(xMax / xMin) : 0.0;
    // Negative when yMax is the larger, as pixels count downwards: -20 to 20 dB on 400 pixels
    // gives scale -10 and offset 200, so 20 dB lies at 0.
    yScale = yMin != yMax ? height / (yMin - yMax) : 0.0;
    yOffset = -yScale * yMax;
    cachedGrid.clear();
    cachedGridPix.clear();
    if (isDrawable()) {
        cachedGrid = grid();
        cachedGridPix.resize(cachedGrid.size());
        for (int i = 0; i < cachedGrid.size(); ++i)
            cachedGridPix[i] = xToPix(cachedGrid[i]);
    }
}

QVector<qreal> GraphTransform::xToPix(const QVector<qreal> &x) const
{
    // Compares addresses, not values: an equal but separate vector is converted point by point.
    if (!x.isEmpty() && x.constData() == cachedGrid.constData())
        return cachedGridPix;
    QVector<qreal> pix(x.size());
    for (int i = 0; i < x.size(); ++i)
        pix[i] = xToPix(x[i]);
    return pix;
}

double GraphTransform::xToPix(double x) const
{
    return log2Of(x / xMin) * pixelsPerOctave;
}

QVector<qreal> GraphTransform::grid() const
{
    QVector<qreal> x(qMax(width, 0));
    for (int i = 0; i < x.size(); ++i)
        x[i] = xMin * std::exp2(i / pixelsPerOctave);
    return x;
}
