#pragma once

#include "remotesettings.h"

// The remote control's settings in the native settings store.
inline constexpr RemoteSettingsKeys OscSettingsKeys { "osc_enabled", "osc_port", "osc_bind_address",
    "osc_read_only", "osc_allowed_peers", 9210 };
using OscSettings = RemoteSettingsFor<OscSettingsKeys>;
