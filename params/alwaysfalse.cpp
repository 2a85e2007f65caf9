/*
 * Serves a constant false from a static array built on the first shared() call; writes change
 * nothing.
 */
#include "alwaysfalse.h"

#include <QDebug>

AlwaysFalse *AlwaysFalse::shared(int index)
{
    static AlwaysFalse instances[SharedCount];
    if (index < 0 || index >= SharedCount) {
        qWarning() << "AlwaysFalse::shared: no instance" << index;
        index = 0;
    }
    return &instances[index];
}

bool AlwaysFalse::value() const
{
    return false;
}

void AlwaysFalse::actionSet(bool)
{
}
