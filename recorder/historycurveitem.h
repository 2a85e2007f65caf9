#pragma once

#include <QPointer>

#include "curve.h"
#include "curveitem.h"

class ShowHistory;

// One series of a ShowHistory (the level or the gain reduction) drawn over
// the show's time across the item's width, minValue at the bottom and
// maxValue at the top; the line itself is the EQ views' curve line.
class HistoryCurveItem : public CurveItem
{
    Q_OBJECT
    Q_PROPERTY(ShowHistory *history READ history WRITE setHistory NOTIFY historyChanged)
    Q_PROPERTY(Series series READ series WRITE setSeries NOTIFY seriesChanged)
    Q_PROPERTY(double minValue READ minValue WRITE setMinValue NOTIFY rangeChanged)
    Q_PROPERTY(double maxValue READ maxValue WRITE setMaxValue NOTIFY rangeChanged)
    // How many points the line has now (0 without a history or its rows).
    Q_PROPERTY(int pointCount READ pointCount NOTIFY pointsChanged)

public:
    enum Series { Level = 0, GainReduction = 1 };
    Q_ENUM(Series)

    explicit HistoryCurveItem(QQuickItem *parent = nullptr);

    ShowHistory *history() const { return m_history.data(); }
    void setHistory(ShowHistory *history);
    Series series() const { return m_series; }
    void setSeries(Series series);
    double minValue() const { return m_min; }
    void setMinValue(double value);
    double maxValue() const { return m_max; }
    void setMaxValue(double value);
    int pointCount() const;

signals:
    void historyChanged();
    void seriesChanged();
    void rangeChanged();
    void pointsChanged();

protected:
    void pixelPoints(QVector<qreal> *xs, QVector<qreal> *ys) const override;
    void geometryChanged(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void redraw();

    QPointer<ShowHistory> m_history;
    QMetaObject::Connection m_loaded;
    Series m_series = Level;
    double m_min = -80.0;
    double m_max = 6.0;
};
