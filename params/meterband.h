#pragma once

#include <QObject>
#include <QVariantList>

#include <vector>

#include "followedvalue.h"

// Which band of its thresholds a level lies in: 0 below the first, 1 from
// the first up to the second, and so on; no source reads as a level of -200.
// A meter lamp shows only the band, and a meter's level moves on every
// display tick while its band seldom does: this follows the level in C++
// and only a new band reaches the lamp's bindings, so a window of thousands
// of lamps runs a binding for the few that change colour instead of for
// every one on every tick.
// The source is a numeric parameter (DoubleParam), or any object with a
// notifying "value" property.
class MeterBand : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QVariantList thresholds READ thresholds WRITE setThresholds NOTIFY thresholdsChanged)
    Q_PROPERTY(int band READ band NOTIFY bandChanged)

public:
    explicit MeterBand(QObject *parent = nullptr);

    QObject *source() const { return m_source.object(); }
    void setSource(QObject *source);
    QVariantList thresholds() const;
    void setThresholds(const QVariantList &thresholds);
    int band() const { return m_band; }

    static constexpr double NoLevel = -200.0;

signals:
    void sourceChanged();
    void thresholdsChanged();
    void bandChanged();

private slots:
    void update();

private:
    FollowedValue m_source;
    std::vector<double> m_thresholds;
    int m_band = 0;
};
