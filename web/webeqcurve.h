#pragma once

#include <QJsonObject>

class Group;
class Input;

// The equaliser of one input or group as the browser draws it, computed by the
// response code of the window's graph: the sum of the shelves' and cells'
// curves at `points` frequencies, each as [place along the graph's
// logarithmic axis (0 to 1, the frequencies' normalised form), dB], and the
// cells' own places. {"points": [[x, dB], ...], "cells": [[x, dB], ...],
// "gainMin": dB, "gainMax": dB}.
namespace WebEqCurve {

constexpr int DefaultPoints = 160;

QJsonObject of(Input *input, int points = DefaultPoints);
// A group's: its own shelves and cells, which its members' group slots hold.
QJsonObject of(Group *group, int points = DefaultPoints);

} // namespace WebEqCurve
