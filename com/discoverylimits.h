#pragma once

#include "comconstants.h"

// What discovery lets in, so that a flood of announces or a stranger
// claiming a known handle cannot take the application or a device. Tests
// shorten or narrow them.
struct DiscoveryLimits
{
    // Connections (and so orphans) at most for handles that are neither in
    // the session nor ever answered as a device.
    int maxOrphans = ComConstants::nddpMaxOrphans;
    // Of those, connections that have not come up yet: a flood of made-up
    // devices leaves connections waiting on addresses where nobody answers.
    int maxConnecting = ComConstants::nddpMaxConnecting;
    // Announces of handles not known yet, per sender address and second;
    // beyond it they are dropped before they cost anything.
    int newHandlesPerSenderPerSecond = ComConstants::nddpNewHandlesPerSenderPerSecond;
    // A handle known at one address is not moved to another while the first
    // was heard this recently: its connection alive, or announced.
    int addressHoldMs = ComConstants::nddpAddressHoldMs;
};
