/*
 * Builds the list of simulated devices from JSON text. Each entry is checked field by field, its
 * starting values are tested against the slots of its model, and its count then turns it into a
 * run of devices. The first problem stops the reading with a message, and the caller's list is
 * written only when the whole text has passed.
 */
#include "simdeviceset.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "groupsmetadata.h"
#include "groupsmetadataconv.h"
#include "nddpmessage.h"
#include "simslotstore.h"
#include "slotmap.h"

QString SimDeviceSet::canonicalModel(const QString &text)
{
    // A name that has a reported counterpart is already a model name and is kept; other text is
    // looked up as a reported name. fromJson takes an empty result as an unknown model.
    if (!NddpMessage::reportedModelName(text).isEmpty())
        return text;
    return NddpMessage::modelName(text);
}

bool SimDeviceSet::parseNumber(const QString &text, quint16 *value)
{
    bool ok = false;
    // Base 0 lets the prefix choose the base, so "0x10" and "16" both give 16. The range is
    // checked before the value is narrowed, and *value stays untouched on failure.
    const uint number = text.trimmed().toUInt(&ok, 0);
    if (!ok || number > 0xFFFF)
        return false;
    *value = quint16(number);
    return true;
}

QList<SimDevice> SimDeviceSet::expand(const SimDevice &first, int count)
{
    QList<SimDevice> devices;
    for (int i = 0; i < count; ++i) {
        SimDevice device = first;
        device.handle = quint16(first.handle + i);
        if (count > 1)
            device.name = QStringLiteral("%1 %2").arg(first.name).arg(i + 1);
        // The address is counted up as one 32-bit number, so a last part of 255 carries into the
        // part before it. Without an address, every copy stays without one.
        if (!first.address.isNull())
            device.address = QHostAddress(first.address.toIPv4Address() + quint32(i));
        devices.append(device);
    }
    return devices;
}

namespace {

bool readNumber(const QJsonValue &value, quint16 *number)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // The range test comes first so that int(d) fits. 12.5 turns into 12, differs from d and
        // is refused instead of being cut.
        if (d < 0 || d > 0xFFFF || d != double(int(d)))
            return false;
        *number = quint16(d);
        return true;
    }
    return value.isString() && SimDeviceSet::parseNumber(value.toString(), number);
}

// The "slots" object and the "groups" list of a device entry, checked
// against the model's slots.
bool readSlots(const QJsonObject &entry, SimDevice *device, QString *error)
{
    const SlotMap &map = SlotMap::slotMapForModel(device->model);
    // The encoded value serves only as a test; the device keeps the JSON value itself. Entries
    // stay in call order, which is the overlays record, the group values, then "slots", and a path
    // given twice is listed twice.
    const auto add = [&](const QString &path, const QJsonValue &value) {
        const SlotDef &slot = map.slotByName(path);
        SlotValue encoded;
        if (!slot.isValid()) {
            *error = QStringLiteral("unknown slot %1").arg(path);
            return false;
        }
        if (!SimSlotStore::valueFromJson(slot, value, &encoded, error))
            return false;
        device->initialSlots.append(qMakePair(path, value));
        return true;
    };
    const QJsonArray groups = entry.value(QLatin1String("groups")).toArray();
    if (!groups.isEmpty()) {
        const int inputs = SlotMap::inputCount(device->model);
        GroupsMetadata record;
        QList<QPair<QString, QJsonValue>> values;
        for (const QJsonValue &item : groups) {
            const QJsonObject group = item.toObject();
            const int n = group.value(QLatin1String("group")).toInt(0);
            if (n < 1 || n > GroupsMetadata::GroupCount) {
                *error = QStringLiteral("group number not 1-12");
                return false;
            }
            // A device that never stored a place reports 65535, 65535.
            const QJsonArray position = group.value(QLatin1String("position")).toArray({65535, 65535});
            // Numbers from 1 become indexes from 0. An array that is too short reads as 0 for what
            // it lacks, so [100] gives 100, 0.
            record.positions[n - 1] = qMakePair(position.at(0).toInt(0), position.at(1).toInt(0));
            const QJsonArray members = group.value(QLatin1String("inputs")).toArray();
            const QJsonObject groupValues = group.value(QLatin1String("values")).toObject();
            for (const QJsonValue &input : members) {
                const int i = input.toInt(0);
                if (i < 1 || i > inputs) {
                    *error = QStringLiteral("group %1: no input %2").arg(n).arg(input.toVariant().toString());
                    return false;
                }
                record.isInModulesGroup[n - 1][i - 1] = true;
                // Every member input gets its own copy: group 5 with inputs 1 and 3 and a gain of
                // -3 queues in/1/group/5/gain and in/3/group/5/gain.
                for (auto it = groupValues.constBegin(); it != groupValues.constEnd(); ++it)
                    values.append(qMakePair(QStringLiteral("in/%1/group/%2/%3").arg(i).arg(n).arg(it.key()), it.value()));
            }
            if (group.contains(QLatin1String("name")))
                values.append(qMakePair(QStringLiteral("group/%1/name").arg(n), group.value(QLatin1String("name"))));
        }
        // One record holds all groups, so it is built after the loop, in the same hex form that
        // "slots" uses for a blob.
        const QJsonObject hex{{QStringLiteral("hex"),
                               QString::fromLatin1(GroupsMetadataConv::toBytes(record).toHex())}};
        if (!add(QStringLiteral("overlays"), hex))
            return false;
        for (const auto &value : qAsConst(values)) {
            if (!add(value.first, value.second))
                return false;
        }
    }
    const QJsonObject slotValues = entry.value(QLatin1String("slots")).toObject();
    for (auto it = slotValues.constBegin(); it != slotValues.constEnd(); ++it) {
        if (!add(it.key(), it.value()))
            return false;
    }
    return true;
}

} // namespace

bool SimDeviceSet::fromJson(const QByteArray &json, QList<SimDevice> *devices, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (doc.isNull()) {
        *error = QStringLiteral("not JSON: %1").arg(parseError.errorString());
        return false;
    }
    const QJsonArray entries = doc.isArray() ? doc.array() : doc.object().value(QLatin1String("devices")).toArray();
    if (entries.isEmpty()) {
        *error = QStringLiteral("no devices listed");
        return false;
    }
    QList<SimDevice> result;
    for (int i = 0; i < entries.size(); ++i) {
        const QJsonObject entry = entries.at(i).toObject();
        const QString where = QStringLiteral("device %1: ").arg(i + 1);
        SimDevice device;
        device.model = canonicalModel(entry.value(QLatin1String("model")).toString());
        if (device.model.isEmpty()) {
            *error = where + QStringLiteral("unknown model");
            return false;
        }
        if (!readNumber(entry.value(QLatin1String("handle")), &device.handle)) {
            *error = where + QStringLiteral("handle missing or not 0-65535");
            return false;
        }
        device.name = entry.value(QLatin1String("name")).toString(device.model);
        if (entry.contains(QLatin1String("firmware"))
            && !readNumber(entry.value(QLatin1String("firmware")), &device.firmware)) {
            *error = where + QStringLiteral("firmware not 0-65535");
            return false;
        }
        if (entry.contains(QLatin1String("address"))) {
            device.address = QHostAddress(entry.value(QLatin1String("address")).toString());
            // expand counts addresses up as IPv4 numbers, so no other kind may pass. Text that
            // does not parse leaves a null address and is refused here too.
            if (device.address.protocol() != QAbstractSocket::IPv4Protocol) {
                *error = where + QStringLiteral("address is not an IPv4 address");
                return false;
            }
        }
        if (!readSlots(entry, &device, error)) {
            *error = where + *error;
            return false;
        }
        // A count that is missing or not a whole number reads as 1.
        const int count = entry.value(QLatin1String("count")).toInt(1);
        if (count < 1 || count > 1000) {
            *error = where + QStringLiteral("count not 1-1000");
            return false;
        }
        // The sum is worked out as an int, so it does not wrap: handle 65535 passes with a count
        // of 1, while a count of 2 gives 65536 and is refused. The cast in expand relies on this.
        if (device.handle + count - 1 > 0xFFFF) {
            *error = where + QStringLiteral("handles run past 65535");
            return false;
        }
        result += expand(device, count);
    }
    *devices = result;
    return true;
}
