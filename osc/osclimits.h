#pragma once

#include "valuelimits.h"

// OSC limits a number exactly as the views and the file readers do.
using OscLimits = ValueLimits;
