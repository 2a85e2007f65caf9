#pragma once

// Delays of pairing a virtual machine with a device, in milliseconds; tests
// shorten them.
struct PairingTiming
{
    int progressTickMs = 50; // the progress timer
    int checkDelayMs = 5000; // from the start to the completion check
    int recheckDelayMs = 10000; // from the check to the second chance and the verdict
    int limitMs = 16000; // a pairing completes only this soon after its start
};
