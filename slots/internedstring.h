#pragma once

#include <QString>

// One copy of the given text for the whole program, kept until it ends.
// Copies of it share that copy without counting references, so threads
// that copy the same few thousand slot paths all the time (every value a
// connection decodes, every parameter of every machine) never write to
// memory they share. Meant for a bounded set of texts: the slot maps'
// paths and the like, not for input.
QString internedString(const QString &text);
