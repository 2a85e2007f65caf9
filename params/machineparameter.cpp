#include "machineparameter.h"

#include <QDebug>
#include <QJsonObject>

#include <type_traits>

#include "internedstring.h"

namespace {
// Records with their own JSON form (sessions and configuration files).
template <typename T>
constexpr bool hasJsonForm = std::is_same_v<T, GroupsMetadata> || std::is_same_v<T, OutputsMetadata>
    || std::is_same_v<T, MachineMetadata>;
} // namespace

template <typename T>
MachineParameter<T>::MachineParameter(ParamLease *lease, const QString &path, const QVariant &initial)
    // One copy of each path for all the parameters that bear it: every
    // machine of a show has the same 1400 or so, and a path is about 100
    // bytes of its own. Only the paths of the slot maps and the groups come
    // here.
    : m_lease(lease), m_path(internedString(path))
{
    if (initial.isValid())
        m_value = fromVariant(initial);
    if (m_lease)
        m_lease->registerParameter(m_path, this);
    else
        qCritical() << "parameter without lease:" << m_path;
}

template <typename T>
MachineParameter<T>::~MachineParameter()
{
    // A lease already being torn down has dropped its registry with it.
    if (m_lease)
        m_lease->unregisterParameter(m_path);
}

template <typename T>
void MachineParameter<T>::write(const T &value)
{
    // The QPointer turns null when the lease is destroyed, so a late write is logged and dropped
    // instead of reaching a dead object.
    if (!m_lease) {
        qWarning() << "write dropped, lease gone:" << m_path;
        return;
    }
    m_lease->writeParameter(m_path, QVariant::fromValue(value));
}

template <typename T>
T MachineParameter<T>::fromVariant(const QVariant &v)
{
    const int type = qMetaTypeId<T>();
    if (v.userType() == type)
        return v.value<T>();
    // convert() alters the variant it is called on, hence the copy. For int, the text "12" becomes
    // 12, while "abc" fails and yields 0.
    QVariant converted(v);
    if (converted.convert(type))
        return converted.value<T>();
    return T{};
}

template <typename T>
void MachineParameter<T>::setValue(const QVariant &value)
{
    if (refreshedListened())
        emit refreshed();
    const T v = fromVariant(value);
    // Written as "not equal" so that a NaN always counts as a change.
    if (!(v == m_value)) {
        m_value = v;
        changing();
        if (changeListened())
            emit valueChanged();
    }
}

template <typename T>
QVariant MachineParameter<T>::value() const
{
    return QVariant::fromValue(m_value);
}

template <typename T>
QJsonValue MachineParameter<T>::toJson() const
{
    if constexpr (hasJsonForm<T>)
        return m_value.toJson();
    else
        return Parameter::toJson();
}

template <typename T>
void MachineParameter<T>::fromJson(const QJsonValue &json)
{
    if constexpr (hasJsonForm<T>)
        setValue(QVariant::fromValue(T::fromJson(json.toObject())));
    else
        Parameter::fromJson(json);
}

// The member definitions live in this source file, so a type used elsewhere must be listed here
// and in the header's extern declarations, or linking fails.
template class MachineParameter<bool>;
template class MachineParameter<double>;
template class MachineParameter<int>;
template class MachineParameter<QString>;
template class MachineParameter<QByteArray>;
template class MachineParameter<QTime>;
template class MachineParameter<GroupsMetadata>;
template class MachineParameter<OutputsMetadata>;
template class MachineParameter<MachineMetadata>;
template class MachineParameter<PresetData>;
