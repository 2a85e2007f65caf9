/*
 * Supplies the shared default record, a readable dump and equality for preset data. Both dump and
 * comparison treat inputs and outputs separately.
 */
#include "presetdata.h"

const PresetData &PresetData::empty()
{
    // Built on the first call and shared by reference from then on.
    static const PresetData e;
    return e;
}

namespace {
QString channelsText(const PresetData::Channels &channels)
{
    QString s;
    // QMap iterates in key order, so channels and their paths come out sorted.
    for (auto ch = channels.cbegin(); ch != channels.cend(); ++ch) {
        s += QStringLiteral("    %1: { \n").arg(ch.key());
        for (auto v = ch.value().cbegin(); v != ch.value().cend(); ++v)
            s += QStringLiteral("      %1: %2\n").arg(v.key(), v.value().toString());
        s += QStringLiteral("    }\n");
    }
    return s;
}
} // namespace

QString PresetData::toString() const
{
    // The name is filled in last, so a marker such as %1 inside it is not replaced by a later
    // argument.
    return QStringLiteral("{\n  firmware_version: %1\n  model_number: %2\n  oem_name: %3\n")
               .arg(firmwareVersion)
               .arg(modelNumber)
               .arg(oemName)
        + QStringLiteral("  inputs: { \n") + channelsText(inputs) + QStringLiteral("  }\n")
        + QStringLiteral("  outputs: { \n") + channelsText(outputs) + QStringLiteral("  }\n}");
}

bool operator==(const PresetData &a, const PresetData &b)
{
    return a.firmwareVersion == b.firmwareVersion && a.modelNumber == b.modelNumber && a.oemName == b.oemName
        && a.inputs == b.inputs && a.outputs == b.outputs;
}

QDebug operator<<(QDebug dbg, const PresetData &v)
{
    QDebugStateSaver saver(dbg);
    dbg.noquote().nospace() << v.toString();
    return dbg;
}
