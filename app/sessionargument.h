#pragma once

#include <QString>

class System;

// The session file named on the command line (or handed over by a file
// manager, as a path or a file URL).
namespace SessionArgument {

// The absolute local path of the argument; empty when there is none.
QString sessionPath(const QString &argument);

// Loads that session once the event loop runs, so the window shows the load
// as it goes. A file that cannot be read ends the load as failed and leaves
// the empty session.
void openAtStart(System *system, const QString &argument);

} // namespace SessionArgument
