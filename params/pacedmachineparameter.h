#pragma once

#include <QMetaMethod>

#include "displaypacer.h"
#include "listenercount.h"
#include "machineparameter.h"
#include "paramview.h"

// A machine-backed setting of type T: value() is the parameter's, actionSet()
// asks the machine to write, and valueChanged() follows when the value comes
// back.
template <class Interface, typename T>
class PacedMachineParameter : public ParamView<Interface, T, OwnedMachineParameter<T>>
{
    using View = ParamView<Interface, T, OwnedMachineParameter<T>>;

public:
    PacedMachineParameter(ParamLease *lease, const QString &path, const QVariant &initial = QVariant())
        : View(typename View::Owned { &PacedMachineParameter::parameterChanged }, lease, path, initial)
    {
    }
    ~PacedMachineParameter() override { DisplayPacer::cancel(this, &m_displayPosted); }

    // For values that move many times a second (meters, limiter activity):
    // the views learn of changes on the display clock (DisplayPacer), not
    // at every value, and not at all while no view shows them.
    void setPacedForDisplay(bool paced) { m_paced = paced; }

protected:
    void connectNotify(const QMetaMethod &signal) override
    {
        static const QMetaMethod changed = QMetaMethod::fromSignal(&Interface::valueChanged);
        m_viewers.connectNotified(signal, changed);
    }
    void disconnectNotify(const QMetaMethod &signal) override
    {
        static const QMetaMethod changed = QMetaMethod::fromSignal(&Interface::valueChanged);
        m_viewers.disconnectNotified(signal, changed);
    }

private:
    static void parameterChanged(QObject *owner)
    {
        static_cast<PacedMachineParameter *>(owner)->onParameterChanged();
    }
    void onParameterChanged()
    {
        if (!m_paced) {
            emit this->valueChanged();
            return;
        }
        // A view made later reads the value when it binds to it.
        if (!m_viewers.any())
            return;
        DisplayPacer::post(
            this, [](QObject *target) { emit static_cast<PacedMachineParameter *>(target)->valueChanged(); },
            &m_displayPosted);
    }

    bool m_paced = false;
    bool m_displayPosted = false; // a change waits for the display clock
    ListenerCount m_viewers; // of valueChanged(), QML's bindings among them
};
