#pragma once

#include <QString>
#include <QVariant>

#include "parameter.h"

class Group;

// A value of a group, mirrored in the group slots of its members. Group-level
// parameters (the name) live once per member machine under "group/%d/<name>";
// their writes go once to every member machine. Instantiated for bool,
// double and QString.
template <typename T>
class GroupParameter : public Parameter
{
public:
    // Joins the group's group-level list; the initial value is converted as in setValue.
    GroupParameter(Group *group, const QString &name, const QVariant &initial);

    GroupParameter(const GroupParameter &) = delete;
    GroupParameter &operator=(const GroupParameter &) = delete;

    // Stores the converted value (valueChanged() on a change), then emits refreshed().
    void setValue(const QVariant &value) override;
    QVariant value() const override;
    // The name relative to the group ("gain", "eq/3/freq").
    QString name() const override { return m_name; }

    T get() const { return m_value; }
    // A new group value: stored at once without members, otherwise written to
    // the members' slots and stored when they deliver it back.
    virtual void write(const T &value);

    // v as T when it holds one or converts to one; otherwise T's empty value.
    static T fromVariant(const QVariant &v);

protected:
    Group *group() const { return m_group; }

private:
    Group *m_group;
    const QString m_name;
    T m_value{};
};

extern template class GroupParameter<bool>;
extern template class GroupParameter<double>;
extern template class GroupParameter<QString>;
