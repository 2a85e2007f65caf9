#pragma once

// The delays of the remote-control server; tests shorten them.
struct OscTiming
{
    // The length of one second of a subscription's lease.
    int leaseSecondMs = 1000;
    // A subscription without its own lease lasts this many seconds; a longer one is cut to the maximum.
    int defaultLeaseSeconds = 10;
    int maxLeaseSeconds = 3600;
    // Meters go out at most once per interval per address (20 per second).
    int meterIntervalMs = 50;
    // An ask of a value the device does not report by itself reads it from
    // the device first; without an answer by then, the ask is refused.
    int askTimeoutMs = 2000;
};
