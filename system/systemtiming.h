#pragma once

// Every delay of the session procedures, in milliseconds. The system takes
// one set at construction (like the connections' ComClientTiming); tests
// shorten them so a load, its check or a network load runs in seconds.
struct SystemTiming
{
    // A save waiting for machines that are still refreshing looks again this often.
    int savePollMs = 100;
    // After a load: the loaded values are written again to the connected devices.
    int loadReapplyDelayMs = 6000;
    // After a load: the completion check.
    int loadCheckDelayMs = 15000;
    // The check passes only this soon after the start: (session machines + 8) x this.
    int loadCheckAllowancePerMachineMs = 2000;
    // Session from the network: the first look at the orphans, then the longest
    // wait for every orphan to be connected and refreshed.
    int networkLoadDelayMs = 2000;
    int networkLoadWaitMs = 5000;
};
