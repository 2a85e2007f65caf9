#include "meterband.h"

#include "doubleparaminterface.h"

MeterBand::MeterBand(QObject *parent) : QObject(parent) {}

void MeterBand::setSource(QObject *source)
{
    if (source == m_source)
        return;
    disconnect(m_connection);
    disconnect(m_destroyedConnection);
    m_connection = m_destroyedConnection = {};
    m_source = source;
    m_parameter = qobject_cast<DoubleParamInterface *>(source);
    m_value = QMetaProperty();
    if (m_parameter) {
        m_connection = connect(m_parameter, &DoubleParamInterface::valueChanged, this, &MeterBand::update);
    } else if (source) {
        const QMetaObject *meta = source->metaObject();
        const int index = meta->indexOfProperty("value");
        if (index >= 0) {
            m_value = meta->property(index);
            if (m_value.hasNotifySignal()) {
                const int update = metaObject()->indexOfSlot("update()");
                m_connection = QMetaObject::connect(source, m_value.notifySignalIndex(), this, update);
            }
        }
    }
    // Gone with the source: the band falls back to no level.
    if (source)
        m_destroyedConnection = connect(source, &QObject::destroyed, this, &MeterBand::update);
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

double MeterBand::level() const
{
    // Already null while the source's destroyed() runs.
    QObject *source = m_source.data();
    if (!source)
        return NoLevel;
    if (m_parameter)
        return m_parameter->value();
    if (m_value.isValid())
        return m_value.read(source).toDouble();
    return NoLevel;
}

void MeterBand::update()
{
    const double value = level();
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
