/*
 * Places the definition lists at their real paths and addresses and indexes the result both ways.
 * A map is filled by add() calls and then closed by finish(), which sorts the definitions and
 * stores each address entry's position in that order; until then lookups by address report
 * position -1. Family maps and channel templates are function-local statics, built on first use
 * and returned by reference. Failed lookups return a reference to one shared null definition.
 */
#include "slotmap.h"

#include <QDebug>

#include <algorithm>

#include "slotdeflists.h"

namespace {

constexpr int kInputs = 4;
constexpr int kGroups = 12;
constexpr int kPresets = 50;
constexpr int kProcessorOutputs = 8;
constexpr int kAmplifierOutputs = 4;
// Input 4 starts at object 10 + 20 * 3 = 70 and output 8 at 170 + 25 * 7 = 345. A channel's
// objects must fit its stride, or they would take over addresses of the next channel.
constexpr quint16 kInputObjectBase = 10;
constexpr quint16 kInputObjectStride = 20;
constexpr quint16 kGroupFieldStride = 0x800;
constexpr quint16 kOutputObjectBase = 170;
constexpr quint16 kOutputObjectStride = 25;
constexpr quint16 kPresetObjectBase = 379;

const SlotDef &nullDef()
{
    static const SlotDef null;
    return null;
}

} // namespace

void SlotMap::add(const QVector<SlotDef> &list, int familyBit, const QString &prefix, quint16 objectOffset,
                  quint16 fieldOffset)
{
    for (const SlotDef &def : list) {
        if (!(def.modelMask() & familyBit))
            continue;
        const SlotDef placed = def.relocated(prefix, objectOffset, fieldOffset);
        m_byPath.insert(placed.path(), placed);
        // Two paths may share an address, as amplifier_min_load and amplifier_impedance do. Both
        // stay in the path index, while the address index keeps the one added last, so
        // addressCount() can be smaller than size().
        m_byAddress.insert(placed.address(), AddressEntry{placed, -1});
    }
}

void SlotMap::finish()
{
    m_sorted.clear();
    m_sorted.reserve(m_byPath.size());
    for (auto it = m_byPath.cbegin(); it != m_byPath.cend(); ++it)
        m_sorted.append(it.value());
    // QString compares by code unit, not by number, so in/1/group/10/ comes before in/1/group/2/.
    std::sort(m_sorted.begin(), m_sorted.end(),
              [](const SlotDef &a, const SlotDef &b) { return a.path() < b.path(); });
    QHash<QString, int> positions;
    positions.reserve(m_sorted.size());
    for (int i = 0; i < m_sorted.size(); ++i)
        positions.insert(m_sorted.at(i).path(), i);
    // Positions are known only after the sort; an entry added later keeps -1 until finish() runs
    // again.
    for (AddressEntry &entry : m_byAddress)
        entry.pathIndex = positions.value(entry.def.path(), -1);
}

SlotMap SlotMap::buildFamily(int familyBit, int outputs)
{
    SlotMap map;
    map.m_byPath.reserve(3500);
    map.m_byAddress.reserve(3500);
    map.add(SlotDefLists::machineList(), familyBit, QString(), 0, 0);
    for (int i = 1; i <= kInputs; ++i) {
        const quint16 objectOffset = quint16(kInputObjectBase + kInputObjectStride * (i - 1));
        map.add(SlotDefLists::inputList(), familyBit, QStringLiteral("in/%1/").arg(i), objectOffset, 0);
        for (int g = 1; g <= kGroups; ++g)
            map.add(SlotDefLists::inputGroupList(), familyBit, QStringLiteral("in/%1/group/%2/").arg(i).arg(g),
                    objectOffset, quint16(g * kGroupFieldStride));
    }
    for (int j = 1; j <= outputs; ++j)
        map.add(SlotDefLists::outputList(), familyBit, QStringLiteral("out/%1/").arg(j),
                quint16(kOutputObjectBase + kOutputObjectStride * (j - 1)), 0);
    // Presets occupy objects 380 to 429, above the last output's objects and the system list's
    // object 377.
    for (int p = 1; p <= kPresets; ++p)
        map.add(SlotDefLists::presetList(), familyBit, QStringLiteral("preset/%1/").arg(p),
                quint16(kPresetObjectBase + p), 0);
    map.add(SlotDefLists::systemList(), familyBit, QString(), 0, 0);
    map.finish();
    return map;
}

const SlotMap &SlotMap::slotMapForModel(const QString &modelName)
{
    // Each static is built only when a model of its family is first asked for; Pelion and PelionF
    // then share one map.
    switch (familyBit(modelName)) {
    case SlotDef::Processor: {
        static const SlotMap processor = buildFamily(SlotDef::Processor, kProcessorOutputs);
        return processor;
    }
    case SlotDef::Amplifier: {
        static const SlotMap amplifier = buildFamily(SlotDef::Amplifier, kAmplifierOutputs);
        return amplifier;
    }
    default:
        break;
    }
    qDebug() << "SlotMap::slotMapForModel: INVALID MODEL NAME:" << modelName;
    static const SlotMap empty;
    return empty;
}

int SlotMap::inputCount(const QString &modelName)
{
    if (familyBit(modelName))
        return kInputs;
    qCritical() << "SlotMap::inputCount: INVALID MODEL NAME:" << modelName;
    return 0;
}

int SlotMap::outputCount(const QString &modelName)
{
    switch (familyBit(modelName)) {
    case SlotDef::Processor:
        return kProcessorOutputs;
    case SlotDef::Amplifier:
        return kAmplifierOutputs;
    default:
        break;
    }
    qCritical() << "SlotMap::outputCount: INVALID MODEL NAME:" << modelName;
    return 0;
}

const SlotMap &SlotMap::inputTemplate()
{
    static const SlotMap map = [] {
        SlotMap m;
        m.add(SlotDefLists::inputList(), SlotDef::AllModels, QString(), 0, 0);
        m.finish();
        return m;
    }();
    return map;
}

const SlotMap &SlotMap::outputTemplate()
{
    // AllModels matches the masks of both families, so their slots land in one map; where two
    // share a path or address, the later list entry wins.
    static const SlotMap map = [] {
        SlotMap m;
        m.add(SlotDefLists::outputList(), SlotDef::AllModels, QString(), 0, 0);
        m.finish();
        return m;
    }();
    return map;
}

const QStringList &SlotMap::modelNames()
{
    static const QStringList names = {QStringLiteral("Pelion"),  QStringLiteral("ArcoS"),
                                      QStringLiteral("ArcoL"),   QStringLiteral("PelionF"),
                                      QStringLiteral("ArcoSF"), QStringLiteral("ArcoLF")};
    return names;
}

QString SlotMap::modelNameForReportedName(const QString &reportedName)
{
    // The keys are reported names only, so passing a model name such as Pelion gives an empty
    // string.
    static const QHash<QString, QString> names = {
        {QStringLiteral("Quill"), QStringLiteral("Pelion")}, {QStringLiteral("QuillF"), QStringLiteral("PelionF")},
        {QStringLiteral("SkuaS"), QStringLiteral("ArcoS")},  {QStringLiteral("SkuaL"), QStringLiteral("ArcoL")},
        {QStringLiteral("SkuaSF"), QStringLiteral("ArcoSF")}, {QStringLiteral("SkuaLF"), QStringLiteral("ArcoLF")},
    };
    return names.value(reportedName);
}

int SlotMap::familyBit(const QString &modelName)
{
    // The match is exact and case-sensitive. A name added to modelNames() must be added here too,
    // or its map is empty and its channel counts are 0.
    if (modelName == QLatin1String("Pelion") || modelName == QLatin1String("PelionF"))
        return SlotDef::Processor;
    if (modelName == QLatin1String("ArcoS") || modelName == QLatin1String("ArcoL")
        || modelName == QLatin1String("ArcoSF") || modelName == QLatin1String("ArcoLF"))
        return SlotDef::Amplifier;
    return 0;
}

const SlotDef &SlotMap::slotByName(const QString &path) const
{
    const auto it = m_byPath.constFind(path);
    // The reference points into the map's own hash, so a later add() can invalidate it.
    return it == m_byPath.cend() ? nullDef() : it.value();
}

const SlotDef &SlotMap::slotById(quint16 objectId, quint16 fieldId, int *pathIndex) const
{
    const auto it = m_byAddress.constFind(SlotDef::packAddress(objectId, fieldId));
    if (it == m_byAddress.cend()) {
        if (pathIndex)
            *pathIndex = -1;
        return nullDef();
    }
    if (pathIndex)
        *pathIndex = it->pathIndex;
    return it->def;
}
