#pragma once

#include "machineparameter.h"
#include "paramview.h"
#include "selectparaminterface.h"

// A machine-backed choice. A text outside the choices is still sent; the
// slot's conversion turns it into the first choice, which the device reports.
class SelectMachineParameter final
    : public ParamView<SelectParamInterface, QString, OwnedMachineParameter<QString>>
{
    Q_OBJECT

public:
    SelectMachineParameter(ParamLease *lease, const QString &path, const QStringList &choices,
        const QVariant &initial = QVariant());

    QStringList enumeration() const override;

private:
    const QStringList m_choices;
};
