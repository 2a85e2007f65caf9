#include "simslotstore.h"

#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>

#include "groupsmetadata.h"
#include "outputsmetadata.h"

#include <map>

// The device is copied, but the map is kept as a pointer and has to outlive the store.
SimSlotStore::SimSlotStore(const SimDevice &device) : m_device(device), m_map(&SlotMap::slotMapForModel(device.model))
{
    reset();
}

// The returned reference stays valid when other models are added later, because std::map does not
// move its elements. reset() copies the hash, so changes in one store do not reach the cache.
const QHash<quint32, SlotValue> &SimSlotStore::initialValues(const QString &model)
{
    // Built once per model: the preset records alone take a while to encode.
    static std::map<QString, QHash<quint32, SlotValue>> cache;
    auto it = cache.find(model);
    if (it != cache.end())
        return it->second;
    QHash<quint32, SlotValue> values;
    const SlotMap &map = SlotMap::slotMapForModel(model);
    for (const SlotDef &listed : map.allSlots()) {
        // Where two paths share an address the map reports the later one.
        const SlotDef &slot = map.slotById(listed.objectId(), listed.fieldId());
        // Paths with a shared address resolve to the same slot above, so the first visit settles
        // the value and later ones skip the encoding.
        if (!values.contains(slot.address()))
            values.insert(slot.address(), slot.encode(plausibleValue(slot)));
    }
    return cache.emplace(model, values).first->second;
}

// The order matters: model defaults first, then the identity from m_device, then initialSlots,
// which can therefore override both.
void SimSlotStore::reset()
{
    m_values = initialValues(m_device.model);
    // Not every model has every path, and those missing from the map are skipped.
    const auto put = [this](const QString &path, const QVariant &value) {
        const SlotDef &slot = m_map->slotByName(path);
        if (slot.isValid())
            m_values.insert(slot.address(), slot.encode(value));
    };
    // The handle is stored high byte first: 0x0123 becomes the bytes 01 23.
    QByteArray handle(2, '\0');
    handle[0] = char(m_device.handle >> 8);
    handle[1] = char(m_device.handle & 0xFF);
    put(QStringLiteral("device_handle"), handle);
    // The cast keeps the 16 bits but makes the number signed: 0x8001 goes in as -32767.
    put(QStringLiteral("firmware_version"), int(qint16(m_device.firmware)));
    put(QStringLiteral("name"), m_device.name);
    put(QStringLiteral("oem_name"), m_device.name.toLatin1());
    for (const auto &entry : qAsConst(m_device.initialSlots)) {
        const SlotDef &slot = m_map->slotByName(entry.first);
        SlotValue value;
        QString error;
        // An entry with an unknown path or an unusable value is passed over, leaving the default
        // in place; the error text is not used here.
        if (slot.isValid() && valueFromJson(slot, entry.second, &value, &error))
            m_values.insert(slot.address(), value);
    }
}

// On failure *error names the slot and *value is left untouched.
bool SimSlotStore::valueFromJson(const SlotDef &slot, const QJsonValue &json, SlotValue *value, QString *error)
{
    if (json.isObject()) {
        const QString hex = json.toObject().value(QLatin1String("hex")).toString();
        static const QRegularExpression hexDigits(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
        // Checked beforehand because fromHex() skips characters that are not hex digits. "0A1F"
        // gives two bytes, "0A1" is refused and an empty string gives an empty blob.
        if (!isBlobType(slot.type()) || !hexDigits.match(hex).hasMatch()) {
            *error = QStringLiteral("%1: hex bytes only for blob slots, as pairs of hex digits").arg(slot.path());
            return false;
        }
        *value = SlotValue(QByteArray::fromHex(hex.toLatin1()));
        return true;
    }
    if (json.isNull() || json.isUndefined() || json.isArray()) {
        *error = QStringLiteral("%1: no value").arg(slot.path());
        return false;
    }
    *value = slot.encode(json.toVariant());
    return true;
}

QString SimSlotStore::describe(const SlotDef &slot) const
{
    const SlotValue raw = value(slot.address());
    const QVariant decoded = slot.decode(raw);
    QString text;
    // QVariant::toString() cannot render these two types, so their own toString() is called.
    if (decoded.userType() == qMetaTypeId<GroupsMetadata>())
        text = decoded.value<GroupsMetadata>().toString();
    else if (decoded.userType() == qMetaTypeId<OutputsMetadata>())
        text = decoded.value<OutputsMetadata>().toString();
    else
        text = decoded.toString();
    // A plain blob with the bytes 41 42 reads "AB hex 4142".
    if (raw.isBlob())
        text += QStringLiteral(" hex %1").arg(QString::fromLatin1(raw.blob.toHex()));
    return text;
}

void SimSlotStore::setFirmware(quint16 version)
{
    // Changed in m_device too, because reset() rebuilds the slot from there.
    m_device.firmware = version;
    const SlotDef &slot = m_map->slotByName(QStringLiteral("firmware_version"));
    if (slot.isValid())
        m_values.insert(slot.address(), slot.encode(int(qint16(version))));
}

// Also false for an address the model does not have; contains() tells that case from an unchanged
// value.
bool SimSlotStore::setValue(quint32 address, const SlotValue &value)
{
    auto it = m_values.find(address);
    if (it == m_values.end() || *it == value)
        return false;
    *it = value;
    return true;
}

// Goes by the end of the path. A suffix added here needs a fitting branch in animate(), where
// anything that is neither Bool nor a meter moves as gain reduction.
bool SimSlotStore::isAnimated(const SlotDef &slot)
{
    const QString path = slot.path();
    return path.endsWith(QLatin1String("meter")) || path.endsWith(QLatin1String("gain_reduction"))
        || path.endsWith(QLatin1String("limiter/vx_activated")) || path.endsWith(QLatin1String("amplifier_clip"));
}

void SimSlotStore::animate(const SlotDef &slot, QRandomGenerator *random)
{
    auto it = m_values.find(slot.address());
    if (it == m_values.end())
        return;
    const QVariant current = slot.decode(*it);
    QVariant next;
    // Per step, an inactive slot turns on with a chance of 1 in 40 and an active one stays on with
    // 3 in 4, so it lasts four steps on average.
    if (slot.type() == SlotType::Bool) {
        // Limiters engage now and then and let go again.
        next = current.toBool() ? random->bounded(4) != 0 : random->bounded(40) == 0;
    } else if (slot.path().endsWith(QLatin1String("meter"))) {
        // Moves by up to 3 either way with no drift, held between -80 and 3.
        const double level = current.toDouble() + (random->generateDouble() - 0.5) * 6.0;
        next = qBound(-80.0, level, 3.0);
    } else {
        // The step lies between -0.9 and +0.6 and averages -0.15, so the value tends downwards
        // until the limit of -12 holds it.
        const double reduction = current.toDouble() + (random->generateDouble() - 0.6) * 1.5;
        next = qBound(-12.0, reduction, 0.0);
    }
    *it = slot.encode(next);
}

QVariant SimSlotStore::plausibleValue(const SlotDef &slot)
{
    const QString path = slot.path();
    static const QRegularExpression channel(QStringLiteral("^(in|out)/(\\d+)/"));
    static const QRegularExpression cell(QStringLiteral("eq/(\\d+)/"));
    const QRegularExpressionMatch channelMatch = channel.match(path);
    const int channelNumber = channelMatch.hasMatch() ? channelMatch.captured(2).toInt() : 0;
    if (path.endsWith(QLatin1String("_hide")))
        return false;
    if (path.endsWith(QLatin1String("meter")))
        return -60.0;
    if (channelMatch.hasMatch() && path.endsWith(QLatin1String("/name")) && !path.contains(QLatin1String("group")))
        return QStringLiteral("%1 %2").arg(channelMatch.captured(1) == QLatin1String("in") ? "In" : "Out")
            .arg(channelNumber);
    // A device on the network is switched on: asleep is what the user chooses.
    if (path == QLatin1String("power_on"))
        return true;
    // A real device's shelves have a slope (6 or 12 dB per octave, the
    // application's fresh channels: 12 low, 6 high) and its amplifier
    // stages a gain of 20-38 dB; 0 is none of these.
    if (path.endsWith(QLatin1String("/slope")))
        return path.contains(QLatin1String("high_shelf")) ? 6.0 : 12.0;
    if (path.endsWith(QLatin1String("/amplifier_gain")))
        return 32.0;
    switch (slot.type()) {
    case SlotType::Freq: {
        const QRegularExpressionMatch cellMatch = cell.match(path);
        if (cellMatch.hasMatch())
            return 62.5 * (1 << cellMatch.captured(1).toInt());
        if (path.contains(QLatin1String("high_pass")))
            return 20.0;
        if (path.contains(QLatin1String("low_pass")))
            return 20000.0;
        if (path.contains(QLatin1String("high_shelf")))
            return 8000.0;
        if (path.contains(QLatin1String("low_shelf")))
            return 100.0;
        if (path.contains(QLatin1String("xmax")))
            return 40.0;
        return 1000.0;
    }
    case SlotType::Octaves:
        return 1.0;
    case SlotType::MilliSeconds:
        return 0.0;
    case SlotType::Multiply:
    case SlotType::Ratio:
        return 1.0;
    case SlotType::Watts:
        return 1000.0;
    case SlotType::Ohms:
        return 8.0;
    case SlotType::Seconds:
        // An attack of 1-5 s, as the views set it (a fresh channel's 2 s).
        return path.contains(QLatin1String("attack")) ? 2.0 : 600.0;
    case SlotType::VoltsLog:
        return 100.0;
    case SlotType::RPM:
        return 1200.0;
    case SlotType::Celsius:
        return 35.0;
    case SlotType::Volts:
        return path.contains(QLatin1String("core")) ? 1.2 : 5.0;
    case SlotType::Amps:
        return 1.0;
    case SlotType::Percent:
        return 50.0;
    default:
        // Decibel 0, Bool false, Select's first text, Int16 0, blobs and
        // records in their empty form.
        return QVariant();
    }
}
