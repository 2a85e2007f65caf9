#include "meterband.h"

MeterBand::MeterBand(QObject *parent) : QObject(parent) {}

void MeterBand::setSource(QObject *source)
{
    if (source == m_source.object())
        return;
    // Gone with the source, the band falls back to no level.
    m_source.follow(source, this);
    emit sourceChanged();
    update();
}

QVariantList MeterBand::thresholds() const
{
    QVariantList list;
    for (double threshold : m_thresholds)
        list.append(threshold);
    return list;
}

void MeterBand::setThresholds(const QVariantList &thresholds)
{
    std::vector<double> values;
    values.reserve(size_t(thresholds.size()));
    for (const QVariant &threshold : thresholds)
        values.push_back(threshold.toDouble());
    if (values == m_thresholds)
        return;
    m_thresholds = std::move(values);
    emit thresholdsChanged();
    update();
}

void MeterBand::update()
{
    const double value = m_source.number(NoLevel);
    int band = 0;
    // As the lamp's colours were chosen: the first threshold the level is
    // below ends the count.
    while (band < int(m_thresholds.size()) && !(value < m_thresholds[size_t(band)]))
        ++band;
    if (band == m_band)
        return;
    m_band = band;
    emit bandChanged();
}
