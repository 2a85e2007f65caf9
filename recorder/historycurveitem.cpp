/*
 * Turns the rows of a loaded history into the pixel points of a curve. A change of history, series
 * or range, and each load of the current history, ends in redraw(), which has the base take the
 * values anew and then reports the point count.
 */
#include "historycurveitem.h"

#include "showhistory.h"

HistoryCurveItem::HistoryCurveItem(QQuickItem *parent)
    : CurveItem(parent)
{
}

void HistoryCurveItem::setHistory(ShowHistory *history)
{
    if (m_history == history)
        return;
    // Without this, loads of the former history would go on redrawing the item.
    disconnect(m_loaded);
    m_history = history;
    if (history)
        m_loaded = connect(history, &ShowHistory::loaded, this, &HistoryCurveItem::redraw);
    emit historyChanged();
    redraw();
}

void HistoryCurveItem::setSeries(Series series)
{
    if (m_series == series)
        return;
    m_series = series;
    emit seriesChanged();
    redraw();
}

void HistoryCurveItem::setMinValue(double value)
{
    if (m_min == value)
        return;
    m_min = value;
    emit rangeChanged();
    redraw();
}

void HistoryCurveItem::setMaxValue(double value)
{
    if (m_max == value)
        return;
    m_max = value;
    emit rangeChanged();
    redraw();
}

int HistoryCurveItem::pointCount() const
{
    // One row makes no line, so it counts as none.
    return m_history && m_history->count() >= 2 ? m_history->count() : 0;
}

void HistoryCurveItem::redraw()
{
    onCurveValuesChanged();
    emit pointsChanged();
}

void HistoryCurveItem::geometryChanged(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    CurveItem::geometryChanged(newGeometry, oldGeometry);
    // A mere move keeps the item's own coordinates, so only a new size needs new points.
    if (newGeometry.size() != oldGeometry.size())
        onCurveValuesChanged();
}

void HistoryCurveItem::pixelPoints(QVector<qreal> *xs, QVector<qreal> *ys) const
{
    if (pointCount() == 0 || m_max <= m_min)
        return;
    const QVector<qint64> &times = m_history->times();
    const QVector<double> &values = m_series == Level ? m_history->levels() : m_history->gainReductions();
    const double start = double(m_history->startMs());
    // At least 1 ms, so rows that share one time do not divide by zero.
    const double span = qMax(1.0, double(m_history->endMs()) - start);
    const double w = width();
    const double h = height();
    xs->resize(times.size());
    ys->resize(times.size());
    for (int i = 0; i < times.size(); ++i) {
        (*xs)[i] = (double(times.at(i)) - start) / span * w;
        // With the range -80 to 6 and a height of 86, -37 dB lands at y = 43; -100 dB is held at
        // -80 and lands on the bottom edge, y = 86.
        const double v = qBound(m_min, values.at(i), m_max);
        (*ys)[i] = (m_max - v) / (m_max - m_min) * h;
    }
}
