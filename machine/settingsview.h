#pragma once

// The pages of the machine settings panel, as System's settingsViewId holds them.
struct SettingsView
{
    enum ViewIds {
        MachineSetup = 0,
        InOutSetup = 1,
        Routing = 2,
        Presets = 3,
        Gains = 4,
        Equalizers = 5,
        Limiters = 6,
    };
};
