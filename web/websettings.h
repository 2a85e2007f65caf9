#pragma once

#include "remotesettings.h"

// The browser remote's settings in the native settings store; its allowed
// peers are read as the OSC server's.
inline constexpr RemoteSettingsKeys WebSettingsKeys { "web_enabled", "web_port", "web_bind_address",
    "web_read_only", "web_allowed_peers", 9280 };
using WebSettings = RemoteSettingsFor<WebSettingsKeys>;
