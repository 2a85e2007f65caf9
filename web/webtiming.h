#pragma once

// The delays of the browser remote; tests shorten them.
struct WebTiming
{
    // A PIN shown in the window stays valid this long.
    int pinLifetimeMs = 120000;
    // A connection that has not sent a whole request by then is closed.
    int requestTimeoutMs = 10000;
    // Updates to a browser go out together at most once per interval (20 per second).
    int flushIntervalMs = 50;
};
