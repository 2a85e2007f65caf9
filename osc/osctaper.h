#pragma once

#include <QString>

// A remote control's normalised value (0 to 1, what a controller's fader or
// knob sends) against a slot's value, along the travel of the window's own
// control: the gain fader's scale, the delay slider's, frequencies along the
// response graph's logarithmic axis, and any other number linear within the
// limits the views allow. Kept point for point with the views' scripts
// (ui/volume.js).
namespace OscTaper {

// The slot has a normalised form: a number the views let the user edit.
bool hasNorm(const QString &path);
// The value's place along the travel (0 to 1); a value outside the limits counts as the nearest end.
double toNorm(const QString &path, double value);
// The value at that place; a place outside 0 to 1 counts as the nearest end.
double fromNorm(const QString &path, double norm);

} // namespace OscTaper
