#pragma once

#include <QHash>
#include <QVector>

#include "simdevice.h"
#include "slotmap.h"

class QRandomGenerator;

// The slots of one simulated device, raw as the device keeps them: every
// address of its model's map with a plausible value, and the values that
// move on their own (meters, limiter activity).
class SimSlotStore
{
public:
    explicit SimSlotStore(const SimDevice &device);

    const SimDevice &device() const { return m_device; }
    const SlotMap &map() const { return *m_map; }

    // Back to the values the device starts with.
    void reset();
    // An installed firmware: reported from now on, also after a reset.
    void setFirmware(quint16 version);
    bool contains(quint32 address) const { return m_values.contains(address); }
    SlotValue value(quint32 address) const { return m_values.value(address); }
    // True when the stored value changed.
    bool setValue(quint32 address, const SlotValue &value);

    // A value given in JSON for the slot: {"hex": "..."} stores those bytes
    // in a blob slot, anything else goes through the slot's conversion.
    static bool valueFromJson(const SlotDef &slot, const QJsonValue &json, SlotValue *value, QString *error);
    // The stored value as text: decoded, and the raw bytes of a blob in hex.
    QString describe(const SlotDef &slot) const;

    static bool isAnimated(const SlotDef &slot);
    // Moves an animated slot one step (a meter's random walk, limiter activity).
    void animate(const SlotDef &slot, QRandomGenerator *random);

private:
    static const QHash<quint32, SlotValue> &initialValues(const QString &model);
    static QVariant plausibleValue(const SlotDef &slot);

    SimDevice m_device;
    const SlotMap *m_map;
    QHash<quint32, SlotValue> m_values;
};
