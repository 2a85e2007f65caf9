#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTime>

#include "groupsmetadata.h"
#include "machinemetadata.h"
#include "outputsmetadata.h"
#include "parameter.h"
#include "paramlease.h"
#include "presetdata.h"

namespace ParamDetail {
// Keeps the notification slot's class out of template deduction, so nullptr
// can stand for "no slot".
template <class L>
struct NonDeduced
{
    using type = L;
};
} // namespace ParamDetail

// A parameter backed by a device slot, holding a value of type T. Its value
// changes only when one is delivered through setValue; write() only asks the
// lease to send. Instantiated for bool, double, int, QString, QByteArray,
// QTime and the device records.
template <typename T>
class MachineParameter : public Parameter
{
public:
    // Registers with the lease under the path; a valid initial value is
    // converted to T (the default of T when that fails). Emits nothing.
    MachineParameter(ParamLease *lease, const QString &path, const QVariant &initial = QVariant());

    // As above, then connects valueChanged() to the lease's notification
    // slot (nullptr for none).
    template <class L>
    MachineParameter(L *lease, const QString &path, void (ParamDetail::NonDeduced<L>::type::*notify)(),
                     const QVariant &initial)
        : MachineParameter(static_cast<ParamLease *>(lease), path, initial)
    {
        if (notify)
            connect(this, &Parameter::valueChanged, lease, notify);
    }

    ~MachineParameter() override;

    MachineParameter(const MachineParameter &) = delete;
    MachineParameter &operator=(const MachineParameter &) = delete;

    T get() const { return m_value; }
    // Asks the lease to write the value; the stored value stays until it comes back.
    void write(const T &value);

    void setValue(const QVariant &value) override;
    QVariant value() const override;
    QString name() const override { return m_path; }
    QJsonValue toJson() const override;
    void fromJson(const QJsonValue &json) override;

    // v as T when it holds one or converts to one; otherwise T's default.
    static T fromVariant(const QVariant &v);

private:
    QPointer<ParamLease> m_lease;
    const QString m_path;
    T m_value{};
};

// A parameter inside the view interface that owns it (a fader's gain, a
// mute's switch): the owner learns of each change by a direct call, before
// valueChanged() is emitted. A signal connection would cost a few hundred
// bytes, and a machine holds about a thousand such parameters.
template <typename T>
class OwnedMachineParameter final : public MachineParameter<T>
{
public:
    using Notify = void (*)(QObject *owner);
    OwnedMachineParameter(QObject *owner, Notify notify, ParamLease *lease, const QString &path,
                          const QVariant &initial = QVariant())
        : MachineParameter<T>(lease, path, initial), m_owner(owner), m_notify(notify)
    {
    }

protected:
    void changing() override { m_notify(m_owner); }

private:
    QObject *const m_owner;
    const Notify m_notify;
};

extern template class MachineParameter<bool>;
extern template class MachineParameter<double>;
extern template class MachineParameter<int>;
extern template class MachineParameter<QString>;
extern template class MachineParameter<QByteArray>;
extern template class MachineParameter<QTime>;
extern template class MachineParameter<GroupsMetadata>;
extern template class MachineParameter<OutputsMetadata>;
extern template class MachineParameter<MachineMetadata>;
extern template class MachineParameter<PresetData>;
