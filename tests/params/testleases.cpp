/*
 * Keeps raw parameter pointers by path, without owning them, and feeds received values into them.
 * The two leases differ in what follows the recording of a write: one answers at once, the other
 * leaves the answer to deliver().
 */
#include "testleases.h"

#include <QDebug>

#include "parameter.h"

void TestRootLease::registerParameter(const QString &path, Parameter *parameter)
{
    m_parameters.insert(path, parameter);
}

void TestRootLease::unregisterParameter(const QString &path)
{
    if (m_parameters.remove(path) == 0)
        qCritical() << "can not unregister: parameter not found" << path;
}

void TestRootLease::deliver(const QString &path, const QVariant &value)
{
    if (Parameter *p = m_parameters.value(path))
        p->setValue(value);
}

OfflineTestLease::OfflineTestLease(const QString &modelName) : m_map(SlotMap::slotMapForModel(modelName)) {}

void OfflineTestLease::writeParameter(const QString &path, const QVariant &value)
{
    // Recorded before the lookup, so a write to an unknown slot is listed too.
    writes.append({path, value});
    const SlotDef &slot = m_map.slotByName(path);
    if (!slot.isValid()) {
        qWarning() << "write to unknown slot dropped:" << path;
        return;
    }
    // The round trip leaves what the slot can hold: -6.0025 for an input gain comes back as -6.0.
    deliver(path, slot.decode(slot.encode(value)));
}

void ConnectedTestLease::writeParameter(const QString &path, const QVariant &value)
{
    writes.append({path, value});
}
