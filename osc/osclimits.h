#pragma once

#include <QString>

// The limits the views allow for a number the user edits, looked up by slot
// path ("out/3/gain", "in/1/eq/2/freq", a group's "gain"). A path without
// limits is not a number the views let the user edit.
struct OscLimits
{
    double minimum = 0;
    double maximum = 0;
    bool valid = false;

    static OscLimits forPath(const QString &path);
    double clamp(double value) const;
};
