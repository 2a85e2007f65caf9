/*
 * Ties one preset number to its slots on the machine: the constructor derives each slot path from
 * that number, and the accessors read the parameters built there.
 */
#include "preset.h"

#include <QStringBuilder>

namespace {
QString presetPath(int number, const char *field)
{
    return QLatin1String("preset/") % QString::number(number) % QLatin1Char('/') % QLatin1String(field);
}
// The output number joins the field name without a slash: preset 3, output 2 gives
// "preset/3/out2_name_index".
QString nameIndexPath(int number, int output)
{
    return QLatin1String("preset/") % QString::number(number) % QLatin1String("/out") % QString::number(output)
        % QLatin1String("_name_index");
}
} // namespace

Preset::Preset(ParamLease *machine, int number)
    : m_number(number)
    , m_name(machine, presetPath(number, "preset_name"))
    , m_flags(machine, presetPath(number, "flags"))
    , m_data(machine, presetPath(number, "data"))
    , m_outCount(machine, presetPath(number, "out_count"))
    , m_outNameIndex1(machine, nameIndexPath(number, 1))
    , m_outNameIndex2(machine, nameIndexPath(number, 2))
    , m_outNameIndex3(machine, nameIndexPath(number, 3))
    , m_outNameIndex4(machine, nameIndexPath(number, 4))
    , m_outNameIndex5(machine, nameIndexPath(number, 5))
    , m_outNameIndex6(machine, nameIndexPath(number, 6))
    , m_outNameIndex7(machine, nameIndexPath(number, 7))
    , m_outNameIndex8(machine, nameIndexPath(number, 8))
{
    // As a QObject child, the preset is deleted along with the machine.
    setParent(machine);
}

StringParamInterface *Preset::name()
{
    return &m_name;
}

// Outputs count from 1, so 8 reads the last entry, indexes[7]. Anything outside 1 to 8 yields 0,
// which a caller can't tell from a stored 0.
int Preset::outNameIndex(int output) const
{
    const MachineParameter<int> *indexes[NameIndexCount] = {
        &m_outNameIndex1, &m_outNameIndex2, &m_outNameIndex3, &m_outNameIndex4,
        &m_outNameIndex5, &m_outNameIndex6, &m_outNameIndex7, &m_outNameIndex8,
    };
    if (output < 1 || output > NameIndexCount)
        return 0;
    return indexes[output - 1]->get();
}
