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

// Bounds of discovery (DiscoveryLimits holds the values in use).
constexpr int nddpMaxOrphans = 1024;
constexpr int nddpMaxConnecting = 64;
constexpr int nddpNewHandlesPerSenderPerSecond = 64;
constexpr int nddpAddressHoldMs = 5000;

constexpr const char *nddpDiscoveryCommand = "$DDPWUC";
constexpr const char *nddpAnnounceCommand = "$DDPIAH";
constexpr const char *nddpSetOfflineCommand = "$DDPSETOFFLINE!";

// Device connection (TCP).
constexpr quint16 devicePort = 63489;
constexpr quint16 applicationHandle = 0xFF00;
constexpr quint16 applicationObjectOffset = 15;
constexpr quint8 blobTypeCode = 63;
constexpr const char *framePrefixMessage = "$OIPD";
constexpr const char *framePrefixHeartbeat = "$OIPN";
constexpr int framePrefixLength = 5;
constexpr int frameHeaderLength = 17;
constexpr char heartbeatPayload = 'H';
constexpr int deviceMessageHeaderLength = 14;
constexpr int batchRecordHeaderLength = 10;
constexpr int subscriptionRecordLength = 12;
constexpr int cancelRecordLength = 8;
constexpr quint16 meterSubscriptionFlags = 0x0040;

// Device message commands.
constexpr quint8 commandSet = 1; // also a value report from the device
constexpr quint8 commandGet = 2;
constexpr quint8 commandSubscribe = 4;
constexpr quint8 commandCancel = 5;
constexpr quint8 commandBatch = 15;

// Connection timing.
constexpr int drainIntervalMs = 2;
constexpr int heartbeatIntervalMs = 1000;
constexpr int deadPeerTimeoutMs = 3000;
// How long a read's or subscription's answer may still be on its way back:
// a device that has not answered by then is taken not to answer it at all.
constexpr int answerWindowMs = 10000;
// Values a connection may have handed to the model and not yet seen taken
// before it stops reading (about 17 s of a processor's meters).
constexpr int maxReportsInFlight = 4096;

// What a connection takes of frames it cannot use (an unknown prefix,
// another sender's or another receiver's handle, a device message shorter
// than its header) within one dead-peer window before it gives the peer up
// as dead: a broken or hostile peer costs a bounded share of this side.
constexpr int maxBadFrames = 64;
constexpr int maxBadBytes = 64 * 1024;

} // namespace ComConstants
