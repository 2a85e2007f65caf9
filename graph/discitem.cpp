/*
 * Draws a disc with an optional border and label as one textured rectangle. The setters and size
 * changes only mark the look as dirty and ask for a frame; updatePaintNode then turns the
 * properties into a Look and fetches its texture from the window's cache, painting it on first
 * use. Items with equal looks in a window share a texture, so the cache owns the textures and the
 * nodes merely point at them.
 */
#include "discitem.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <cmath>
#include <tuple>

namespace {
// The discs' textures of one window, made and deleted on its render thread
// (the scene graph's context is current there): a handful of looks serve
// all the lamps.
struct Look
{
    QRgb color;
    QRgb border;
    // A whole number keeps comparing and hashing exact: a width of 1.5 is stored as 150, and 1.004
    // shares the texture of 1.0.
    int borderHundredths;
    int pixels;
    QString label;
    QRgb labelColor;
    // Left empty when there is no label, so that discs without text share a texture whatever their
    // font.
    QString fontKey;
    bool operator==(const Look &other) const
    {
        return std::tie(color, border, borderHundredths, pixels, label, labelColor, fontKey)
               == std::tie(other.color, other.border, other.borderHundredths, other.pixels, other.label,
                           other.labelColor, other.fontKey);
    }
};

// Covers the same fields as operator==, since QHash needs equal keys to hash equally. A new field
// that changes the picture must go into operator==, or different looks would share one texture.
uint qHash(const Look &look, uint seed = 0)
{
    return ::qHash(look.color, seed) ^ ::qHash(look.border, seed + 1) ^ ::qHash(look.borderHundredths, seed + 2)
           ^ ::qHash(look.pixels, seed + 3) ^ ::qHash(look.label, seed + 4) ^ ::qHash(look.labelColor, seed + 5)
           ^ ::qHash(look.fontKey, seed + 6);
}

using Textures = QHash<Look, QSGTexture *>;

// Guards the map of windows, which render threads of several windows may reach at once. The inner
// hash is used without it, by its own window's render thread.
QMutex windowsMutex;
QHash<QQuickWindow *, Textures *> windows; // under windowsMutex

Textures *texturesOf(QQuickWindow *window)
{
    const QMutexLocker lock(&windowsMutex);
    // A reference into the map: an unknown window gets a null entry here, which the assignment
    // below fills while the lock is still held.
    Textures *&textures = windows[window];
    if (textures)
        return textures;
    textures = new Textures;
    // The nodes that show them are gone by then, and the context is still
    // current: the textures go with the scene graph, and come again with a
    // new one.
    QObject::connect(
        window, &QQuickWindow::sceneGraphInvalidated, window,
        [window] {
            // The direct connection runs this on the thread that emits the signal. Each new cache
            // connects the handler again, so it may run more than once per signal: the first run
            // takes the cache, the others get null and do nothing.
            Textures *gone = nullptr;
            {
                const QMutexLocker lock(&windowsMutex);
                gone = windows.take(window);
            }
            if (gone)
                qDeleteAll(*gone);
            delete gone;
        },
        Qt::DirectConnection);
    return textures;
}
// The disc of a look, as a Rectangle draws its border: inside its bounds,
// the fill within it, neither showing through the other; the label centred
// on it, as a Text centred over it would be.
QImage discImage(const Look &look, qreal devicePixelRatio, QFont font)
{
    const int pixels = look.pixels;
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF outer(0, 0, pixels, pixels);
    // In device pixels: a width of 1.5 at a ratio of 2 gives 150 / 100 * 2 = 3. It is capped at
    // the radius, where the border fills the disc.
    const qreal ring = qBound(0.0, look.borderHundredths / 100.0 * devicePixelRatio, pixels / 2.0);
    if (ring > 0) {
        painter.setBrush(QColor::fromRgba(look.border));
        painter.drawEllipse(outer);
        // Source replaces the covered pixels instead of blending, so a translucent fill shows no
        // border colour beneath it.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    }
    painter.setBrush(QColor::fromRgba(look.color));
    painter.drawEllipse(outer.adjusted(ring, ring, -ring, -ring));
    if (!look.label.isEmpty()) {
        // Text has to blend with the disc again, or a translucent label would replace the fill.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // A font sized in points reports a pixel size of -1, so the unit it was set in is the one
        // scaled. The font is a copy; the item's own stays unscaled.
        if (font.pixelSize() > 0)
            font.setPixelSize(qMax(1, int(std::lround(font.pixelSize() * devicePixelRatio))));
        else
            font.setPointSizeF(font.pointSizeF() * devicePixelRatio);
        painter.setFont(font);
        painter.setPen(QColor::fromRgba(look.labelColor));
        painter.drawText(outer, Qt::AlignCenter, look.label);
    }
    return image;
}
} // namespace

DiscItem::DiscItem(QQuickItem *parent) : QQuickItem(parent)
{
    // Without this flag the scene graph does not call updatePaintNode.
    setFlag(ItemHasContents, true);
}

// Stores a changed value and schedules a repaint. The result tells the setter whether to emit its
// signal, so setting an equal value costs no frame and can't keep a binding loop going.
template <typename T>
bool DiscItem::changeLook(T &member, const T &value)
{
    if (member == value)
        return false;
    member = value;
    m_lookDirty = true;
    update();
    return true;
}

void DiscItem::setColor(const QColor &color)
{
    if (changeLook(m_color, color))
        emit colorChanged();
}

void DiscItem::setBorderColor(const QColor &color)
{
    if (changeLook(m_borderColor, color))
        emit borderColorChanged();
}

void DiscItem::setBorderWidth(qreal width)
{
    if (changeLook(m_borderWidth, width))
        emit borderWidthChanged();
}

void DiscItem::setLabel(const QString &label)
{
    if (changeLook(m_label, label))
        emit labelChanged();
}

void DiscItem::setLabelColor(const QColor &color)
{
    if (changeLook(m_labelColor, color))
        emit labelColorChanged();
}

void DiscItem::setLabelFont(const QFont &font)
{
    if (changeLook(m_labelFont, font))
        emit labelFontChanged();
}

void DiscItem::geometryChanged(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChanged(newGeometry, oldGeometry);
    // A mere move keeps the texture, as only the size enters the look.
    if (newGeometry.size() != oldGeometry.size()) {
        m_lookDirty = true;
        update();
    }
}

QSGNode *DiscItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    QQuickWindow *view = window();
    const qreal devicePixelRatio = view ? view->effectiveDevicePixelRatio() : 1.0;
    // The texture is square, sized by the longer side and rounded up: 10.5 by 8 at a ratio of 1.5
    // gives 15.75, so 16 pixels.
    const int pixels = int(std::ceil(qMax(width(), height()) * devicePixelRatio));
    if (!view || pixels <= 0 || width() <= 0 || height() <= 0) {
        // Returning null hands no node back, so the old one has to be deleted here.
        delete old;
        return nullptr;
    }
    auto *node = static_cast<QSGImageNode *>(old);
    if (!node) {
        node = view->createImageNode();
        // Other nodes may show the same texture, so deleting this node must not delete it.
        node->setOwnsTexture(false);
        node->setFiltering(QSGTexture::Linear);
        // A new node has no texture yet, even if no property changed since the last one was made.
        m_lookDirty = true;
    }
    if (m_lookDirty) {
        m_lookDirty = false;
        const Look look { m_color.rgba(),
                          m_borderColor.rgba(),
                          int(std::lround(m_borderWidth * 100)),
                          pixels,
                          m_label,
                          m_labelColor.rgba(),
                          m_label.isEmpty() ? QString() : m_labelFont.key() };
        Textures *textures = texturesOf(view);
        // A look not seen before gets a null entry, filled through the reference. It stays cached
        // until the scene graph goes, even when no disc shows it.
        QSGTexture *&texture = (*textures)[look];
        if (!texture)
            texture = view->createTextureFromImage(discImage(look, devicePixelRatio, m_labelFont));
        node->setTexture(texture);
        node->setSourceRect(QRectF(QPointF(0, 0), texture->textureSize()));
    }
    // Set on every call, outside the look check. The square texture is stretched to the item, so a
    // 20 by 10 item shows an ellipse.
    node->setRect(boundingRect());
    return node;
}
