#pragma once

#include "machineparameter.h"
#include "paramview.h"
#include "stringparaminterface.h"

// A machine-backed text setting: value() is the parameter's, actionSet() asks
// the machine to write, and valueChanged() follows when the value comes back.
// Only valueChanged() is relayed, never refreshed().
class StringMachineParameter final
    : public ParamView<StringParamInterface, QString, OwnedMachineParameter<QString>>
{
    Q_OBJECT

public:
    StringMachineParameter(ParamLease *lease, const QString &path, const QVariant &initial = QVariant());
};
