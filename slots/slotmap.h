#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include "slotdef.h"

// The slots of one device family, looked up by path or by address.
// Family maps are built once on first request and shared read-only.
class SlotMap
{
public:
    // The shared map of the model's family; the shared empty map for an
    // unknown name (logged at debug level).
    static const SlotMap &slotMapForModel(const QString &modelName);
    static int inputCount(const QString &modelName);
    static int outputCount(const QString &modelName);

    // Channel templates: the input and output lists alone, relative paths
    // and relative addresses, every family.
    static const SlotMap &inputTemplate();
    static const SlotMap &outputTemplate();

    // "Pelion", "ArcoS", "ArcoL", "PelionF", "ArcoSF", "ArcoLF".
    static const QStringList &modelNames();
    // The model name of a name reported by a device ("Quill" -> "Pelion"); empty if unknown.
    static QString modelNameForReportedName(const QString &reportedName);
    // SlotDef::Processor, SlotDef::Amplifier, or 0 for an unknown name.
    static int familyBit(const QString &modelName);

    // The null definition when nothing matches.
    const SlotDef &slotByName(const QString &path) const;
    // `pathIndex`, when given, receives the position of the definition's path
    // in allSlots(), or -1 when nothing matches.
    const SlotDef &slotById(quint16 objectId, quint16 fieldId, int *pathIndex = nullptr) const;
    // Every definition in path order.
    const QVector<SlotDef> &allSlots() const { return m_sorted; }

    int size() const { return m_sorted.size(); }
    int addressCount() const { return m_byAddress.size(); }
    bool isEmpty() const { return m_sorted.isEmpty(); }

    SlotMap() = default;
    // Adds the definitions of a list that exist in the family: paths get the
    // prefix, addresses the offsets; a later definition replaces an earlier
    // one at the same path or address.
    void add(const QVector<SlotDef> &list, int familyBit, const QString &prefix, quint16 objectOffset,
             quint16 fieldOffset);
    // Sorts the path-order list; call once after the last add.
    void finish();

    // A new map of a family (SlotDef::Processor with 8 outputs, SlotDef::Amplifier
    // with 4); slotMapForModel keeps the shared ones.
    static SlotMap buildFamily(int familyBit, int outputs);

private:
    struct AddressEntry
    {
        SlotDef def;
        int pathIndex = -1; // set by finish()
    };

    QHash<QString, SlotDef> m_byPath;
    QHash<quint32, AddressEntry> m_byAddress;
    QVector<SlotDef> m_sorted;
};
