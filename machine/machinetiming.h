#pragma once

// Every delay of the machine's long procedures, in milliseconds. The system
// holds one set for all its machines (MachineHost::machineTiming); tests
// shorten them so a factory reset or a configuration load runs in seconds.
struct MachineTiming
{
    // Factory reset and preset bank.
    int resetFlatPresetsDelayMs = 5000; // FLAT/MONO on every output after the reset
    int resetCheckDelayMs = 7000;       // the reset check
    int bankCheckDelayMs = 30000;       // the preset bank check after a bank load
    int bankCheckWindowMs = 31000;      // a bank check passes only this soon after the start
    int bankRecheckDelayMs = 10000;     // a second bank check after rewriting what differed
    int readBackTimeoutMs = 20000;      // the device answers the checks' reads within this
    int progressTickMs = 50;            // progress timers of the long procedures
    // A reset cut off by a lost connection resumes only when the device is
    // back this soon (and nothing was done to the machine meanwhile).
    int resetResumeWindowMs = 60000;

    // Configuration file load: the settings, then the outputs metadata.
    int configLoadDelayMs = 7000;
    int configMetadataDelayMs = 7000;

    // Firmware update.
    int firmwareReturnTimeoutMs = 120000; // the device must be back with the new version by then
    int firmwareStallTimeoutMs = 30000;   // an upload without progress for this long is given up
    int firmwareKeyringWaitMs = 5000;     // the desktop keyring's answer with the FTP password

    // The health readings that move with the programme (an output's overall
    // gain reduction, its clip) are read this often; a subscription would
    // report them at the meters' rate. The others are subscribed.
    int healthPollIntervalMs = 2000;
    // A report of a slot this machine wrote within this long answers that
    // write; later ones that change the value are the device's own edits.
    int ownWriteWindowMs = 3000;

    // A refresh (or a push of the configuration) ends with the answer to its
    // closing read. Without it within this long the read is repeated, up to
    // this many times; then the connection is given up, so the machine shows
    // Disconnected and connects afresh instead of staying Refreshing.
    int refreshAnswerTimeoutMs = 20000;
    int refreshAnswerRetries = 2;
};
