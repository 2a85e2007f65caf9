#pragma once

#include <QtGlobal>

// Protocol constants of the device communication, in one place.
namespace ComConstants {

// Discovery (UDP multicast).
constexpr const char *nddpGroup = "239.254.10.2";
constexpr quint16 nddpPort = 6002;
constexpr int nddpMulticastTtl = 2;
constexpr int nddpDiscoveryPeriodMs = 1000;
constexpr int nddpConflictTimeoutMs = 6000;
constexpr qint64 nddpSocketRebuildAgeMs = 30000;
constexpr int nddpMinAnnounceLength = 35;
constexpr int nddpMinDatagramLength = 15;
constexpr int nddpCommandLength = 7;

constexpr const char *nddpDiscoveryCommand = "$DDPWUC";
constexpr const char *nddpAnnounceCommand = "$DDPIAH";
constexpr const char *nddpSetOfflineCommand = "$DDPSETOFFLINE!";

} // namespace ComConstants
