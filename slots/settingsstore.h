#pragma once

#include <QString>

class QSettings;

// The per-user settings store (QSettings) writes its file itself, through a
// temporary file renamed over the old one: a write that fails (a full disk)
// leaves the previous file as it was, and the values stay in force for this
// run. What it does not do is say so; commit() does.
namespace SettingsStore {

// Writes what was set on `settings` to its file now. True when the file is
// committed; otherwise the reason is logged and given in `why` (the values
// stay set in this run, and a later commit writes them).
bool commit(QSettings &settings, QString *why = nullptr);

} // namespace SettingsStore
