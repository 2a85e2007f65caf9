/*
 * Gives the base a callback that emits valueChanged() on the owner it is passed, and returns the
 * choices unchanged from construction.
 */
#include "selectmachineparameter.h"

SelectMachineParameter::SelectMachineParameter(
    ParamLease *lease, const QString &path, const QStringList &choices, const QVariant &initial)
    : ParamView(
        Owned { [](QObject *owner) { emit static_cast<SelectMachineParameter *>(owner)->valueChanged(); } },
        lease, path, initial)
    , m_choices(choices)
{
}

QStringList SelectMachineParameter::enumeration() const
{
    return m_choices;
}
