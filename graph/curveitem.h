#pragma once

#include <QColor>
#include <QPointer>
#include <QQuickItem>
#include <QVector>

class Curve;

// Draws a response curve's pixel points as a line in the scene graph, so a
// view redraws hundreds of points per frame without script. The item's
// coordinates are the graph's pixels: place it over the plot, sized like it.
class CurveItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(Curve *curve READ curve WRITE setCurve NOTIFY curveChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal lineWidth READ lineWidth WRITE setLineWidth NOTIFY lineWidthChanged)

public:
    explicit CurveItem(QQuickItem *parent = nullptr);

    Curve *curve() const { return m_curve.data(); }
    void setCurve(Curve *curve);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal lineWidth() const { return m_lineWidth; }
    void setLineWidth(qreal width);

signals:
    void curveChanged();
    void colorChanged();
    void lineWidthChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    // The line's points in the item's pixels: the curve's by default. Runs
    // while the GUI thread is blocked (the scene graph's synchronisation).
    virtual void pixelPoints(QVector<qreal> *xs, QVector<qreal> *ys) const;
    // The points changed: the line is built again for the next frame.
    void onCurveValuesChanged();

private:
    QSGNode *updatePaintedNode(QSGNode *old);
    QColor drawnColor() const;
    qreal drawnWidth() const;

    QPointer<Curve> m_curve;
    QMetaObject::Connection m_curveConnection;
    QColor m_color = Qt::white;
    qreal m_lineWidth = 1.0;
    bool m_geometryDirty = true;
    bool m_materialDirty = true;
};
