#pragma once

#include "boolparaminterface.h"
#include "listenercount.h"
#include "machineparameter.h"

// A machine-backed boolean setting: value() is the parameter's, actionSet() asks
// the machine to write, and valueChanged() follows when the value comes back.
class BoolMachineParameter : public BoolParamInterface
{
    Q_OBJECT

public:
    BoolMachineParameter(ParamLease *lease, const QString &path, const QVariant &initial = QVariant());
    ~BoolMachineParameter() override;

    bool value() const override;
    void actionSet(bool value) override;

    virtual void setValue(const QVariant &value);
    virtual QVariant variantValue() const;
    virtual QString slotPath() const;

    Parameter *parameter() { return &m_parameter; }

    // For values that move many times a second (meters, limiter activity):
    // the views learn of changes on the display clock (DisplayPacer), not
    // at every value, and not at all while no view shows them.
    void setPacedForDisplay(bool paced) { m_paced = paced; }

protected:
    void connectNotify(const QMetaMethod &signal) override;
    void disconnectNotify(const QMetaMethod &signal) override;

private:
    void onParameterChanged();

    OwnedMachineParameter<bool> m_parameter;
    bool m_paced = false;
    bool m_displayPosted = false; // a change waits for the display clock
    ListenerCount m_viewers;      // of valueChanged(), QML's bindings among them
};
