#pragma once

#include "doubleparaminterface.h"
#include "groupmoduleparamview.h"

// A group's double setting of its member inputs as the views see it.
class DoubleGroupModuleParameter final : public GroupModuleParamView<DoubleParamInterface, double>
{
    Q_OBJECT

public:
    using GroupModuleParamView::GroupModuleParamView;
};
