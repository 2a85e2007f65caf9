/*
 * Gives the base a callback that casts the owner it is passed and emits valueChanged() there.
 */
#include "stringmachineparameter.h"

StringMachineParameter::StringMachineParameter(
    ParamLease *lease, const QString &path, const QVariant &initial)
    : ParamView(
        Owned { [](QObject *owner) { emit static_cast<StringMachineParameter *>(owner)->valueChanged(); } },
        lease, path, initial)
{
}
