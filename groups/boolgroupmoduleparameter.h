#pragma once

#include "boolparaminterface.h"
#include "groupmoduleparamview.h"

// A group's bool setting of its member inputs as the views see it.
class BoolGroupModuleParameter final : public GroupModuleParamView<BoolParamInterface, bool>
{
    Q_OBJECT

public:
    using GroupModuleParamView::GroupModuleParamView;
};
