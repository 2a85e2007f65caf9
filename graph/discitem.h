#pragma once

#include <QColor>
#include <QFont>
#include <QQuickItem>

// A round lamp: a disc of `color` inside a ring of `borderColor`
// `borderWidth` wide, filling the item as a Rectangle whose radius is half
// its size would, with `label` (a channel's letter) in `labelColor` and
// `labelFont` centred on it. It is drawn from a small texture that every
// disc of the same look and size in the window shares: four vertices each,
// where a rounded, antialiased Rectangle takes about eighty, which a window
// of a thousand lamps drawn in software spends most of its render thread on.
class DiscItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY borderColorChanged)
    Q_PROPERTY(qreal borderWidth READ borderWidth WRITE setBorderWidth NOTIFY borderWidthChanged)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)
    Q_PROPERTY(QColor labelColor READ labelColor WRITE setLabelColor NOTIFY labelColorChanged)
    Q_PROPERTY(QFont labelFont READ labelFont WRITE setLabelFont NOTIFY labelFontChanged)

public:
    explicit DiscItem(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);
    qreal borderWidth() const { return m_borderWidth; }
    void setBorderWidth(qreal width);
    QString label() const { return m_label; }
    void setLabel(const QString &label);
    QColor labelColor() const { return m_labelColor; }
    void setLabelColor(const QColor &color);
    QFont labelFont() const { return m_labelFont; }
    void setLabelFont(const QFont &font);

signals:
    void colorChanged();
    void borderColorChanged();
    void borderWidthChanged();
    void labelChanged();
    void labelColorChanged();
    void labelFontChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChanged(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    // Sets a member of the look; false when it already had that value.
    template <typename T>
    bool changeLook(T &member, const T &value);

    QColor m_color = Qt::white;
    QColor m_borderColor = Qt::black;
    qreal m_borderWidth = 0;
    QString m_label;
    QColor m_labelColor = Qt::black;
    QFont m_labelFont;
    bool m_lookDirty = true;
};
