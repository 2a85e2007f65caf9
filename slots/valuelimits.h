#pragma once

#include <QString>

// The limits of a number the user edits, looked up by slot path
// ("out/3/gain", "in/1/eq/2/freq", a group's "gain"). A path without limits
// is not a number the views let the user edit. This one table serves the
// views' range (OSC takes a number within it) and the range a value read
// from a file may hold (files).
struct ValueLimits
{
    double minimum = 0;
    double maximum = 0;
    bool valid = false;

    // The range the views allow the user to set.
    static ValueLimits forPath(const QString &path);
    // The range a stored value (a session, configuration, EQ or pairing file)
    // may hold: the views' range, widened to what the device's grid makes of
    // its ends and to what the carried presets and defaults set, so that
    // saving and loading back changes no value the application itself set.
    static ValueLimits forStoredPath(const QString &path);
    double clamp(double value) const;
};
