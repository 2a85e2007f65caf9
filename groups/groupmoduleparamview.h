#pragma once

#include "groupmoduleparameter.h"
#include "paramview.h"

// A group's setting of its member inputs as the views see it: the group
// parameter's valueChanged() is relayed to the interface's.
template <class Interface, typename T>
class GroupModuleParamView : public ParamView<Interface, T, GroupModuleParameter<T>>
{
public:
    GroupModuleParamView(Group *group, const QString &name, const QVariant &initial)
        : ParamView<Interface, T, GroupModuleParameter<T>>(group, name, initial)
    {
        QObject::connect(&this->m_parameter, &Parameter::valueChanged, this, &Interface::valueChanged);
    }
};
