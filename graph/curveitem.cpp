#include "curveitem.h"

#include "curve.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGFlatColorMaterial>
#include <QSGGeometry>
#include <QSGGeometryNode>
#include <QSGRenderNode>
#include <QSGRendererInterface>

#include <cmath>

namespace {

// Qt Quick's software renderer draws no geometry nodes: there the line is
// painted, antialiased, by the renderer's own painter.
class CurvePaintNode : public QSGRenderNode
{
public:
    explicit CurvePaintNode(QQuickWindow *window)
        : m_window(window)
    {
    }

    void render(const RenderState *state) override
    {
        auto *painter = static_cast<QPainter *>(
            m_window->rendererInterface()->getResource(m_window, QSGRendererInterface::PainterResource));
        if (!painter || points.size() < 2)
            return;
        painter->save();
        const QRegion *clip = state->clipRegion();
        if (clip && !clip->isEmpty())
            painter->setClipRegion(*clip, Qt::ReplaceClip); // before the transform: it is in window pixels
        painter->setTransform(matrix()->toTransform());
        painter->setOpacity(inheritedOpacity());
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPolyline(points);
        painter->restore();
    }
    StateFlags changedStates() const override { return {}; }
    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return bounds; }

    QPolygonF points;
    QColor color;
    qreal width = 1.0;
    QRectF bounds; // all the painting falls inside: the renderer repaints this much when the line changes

private:
    QQuickWindow *const m_window;
};

} // namespace

CurveItem::CurveItem(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void CurveItem::setCurve(Curve *curve)
{
    if (m_curve == curve)
        return;
    disconnect(m_curveConnection);
    m_curve = curve;
    if (curve)
        m_curveConnection = connect(curve, &Curve::curveChanged, this, &CurveItem::onCurveValuesChanged);
    emit curveChanged();
    onCurveValuesChanged();
}

void CurveItem::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    m_materialDirty = true;
    emit colorChanged();
    update();
}

void CurveItem::setLineWidth(qreal width)
{
    if (m_lineWidth == width)
        return;
    m_lineWidth = width;
    emit lineWidthChanged();
    m_materialDirty = true;
    onCurveValuesChanged();
}

void CurveItem::pixelPoints(QVector<qreal> *xs, QVector<qreal> *ys) const
{
    if (!m_curve)
        return;
    *xs = m_curve->xPixValues();
    *ys = m_curve->yPixValues();
}

void CurveItem::onCurveValuesChanged()
{
    m_geometryDirty = true;
    update();
}

// A line under a pixel wide is drawn one pixel wide with its colour's
// opacity scaled by the width: thinner, it would fall between the pixels.
QColor CurveItem::drawnColor() const
{
    QColor color = m_color;
    if (m_lineWidth < 1.0)
        color.setAlphaF(color.alphaF() * qMax(m_lineWidth, 0.0));
    return color;
}

qreal CurveItem::drawnWidth() const
{
    return qMax(m_lineWidth, 1.0);
}

// The line is a triangle strip two vertices wide at every point, offset
// along the normal of the curve there, so any width draws the same with
// every OpenGL driver (wide lines are not everywhere).
QSGNode *CurveItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    if (window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software)
        return updatePaintedNode(old);

    auto *node = static_cast<QSGGeometryNode *>(old);
    if (!node) {
        node = new QSGGeometryNode;
        auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 0);
        geometry->setDrawingMode(QSGGeometry::DrawTriangleStrip);
        node->setGeometry(geometry);
        node->setFlag(QSGNode::OwnsGeometry);
        node->setMaterial(new QSGFlatColorMaterial);
        node->setFlag(QSGNode::OwnsMaterial);
        m_geometryDirty = true;
        m_materialDirty = true;
    }

    if (m_materialDirty) {
        static_cast<QSGFlatColorMaterial *>(node->material())->setColor(drawnColor());
        node->markDirty(QSGNode::DirtyMaterial);
        m_materialDirty = false;
    }

    if (m_geometryDirty) {
        m_geometryDirty = false;
        // The GUI thread is blocked while this runs: reading the curve is safe.
        QVector<qreal> xs, ys;
        pixelPoints(&xs, &ys);
        const int n = qMin(xs.size(), ys.size());
        QSGGeometry *geometry = node->geometry();
        geometry->allocate(n >= 2 ? 2 * n : 0);
        QSGGeometry::Point2D *v = geometry->vertexDataAsPoint2D();
        const double half = drawnWidth() / 2.0;
        for (int i = 0; n >= 2 && i < n; ++i) {
            const int a = qMax(i - 1, 0);
            const int b = qMin(i + 1, n - 1);
            double dx = xs[b] - xs[a];
            double dy = ys[b] - ys[a];
            const double length = std::hypot(dx, dy);
            if (length > 0.0) {
                dx /= length;
                dy /= length;
            } else {
                dx = 1.0;
                dy = 0.0;
            }
            const double nx = -dy * half;
            const double ny = dx * half;
            v[2 * i].set(float(xs[i] + nx), float(ys[i] + ny));
            v[2 * i + 1].set(float(xs[i] - nx), float(ys[i] - ny));
        }
        node->markDirty(QSGNode::DirtyGeometry);
    }
    return node;
}

QSGNode *CurveItem::updatePaintedNode(QSGNode *old)
{
    auto *node = static_cast<CurvePaintNode *>(old);
    if (!node) {
        node = new CurvePaintNode(window());
        m_geometryDirty = true;
        m_materialDirty = true;
    }
    if (!m_materialDirty && !m_geometryDirty)
        return node;
    if (m_materialDirty) {
        m_materialDirty = false;
        node->color = drawnColor();
        node->width = drawnWidth();
    }
    if (m_geometryDirty) {
        m_geometryDirty = false;
        QVector<qreal> xs, ys;
        pixelPoints(&xs, &ys);
        const int n = qMin(xs.size(), ys.size());
        node->points.resize(n >= 2 ? n : 0);
        for (int i = 0; i < node->points.size(); ++i)
            node->points[i] = QPointF(xs[i], ys[i]);
    }
    const qreal margin = node->width / 2.0 + 1.0;
    node->bounds = node->points.boundingRect().adjusted(-margin, -margin, margin, margin);
    node->markDirty(QSGNode::DirtyMaterial);
    return node;
}
