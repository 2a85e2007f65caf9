/*
 * Keeps a short list of session paths in the settings store and filters out missing files whenever
 * it is read.
 */
#include "recentsessions.h"

#include <QFileInfo>
#include <QSettings>

namespace {
const char *const key = "recent_sessions";
}

RecentSessions::RecentSessions(QSettings *settings, QObject *parent) : QObject(parent), m_settings(settings) {}

QStringList RecentSessions::stored() const
{
    return m_settings->value(QLatin1String(key)).toStringList();
}

QStringList RecentSessions::files() const
{
    QStringList existing;
    for (const QString &path : stored()) {
        // Counted after filtering, so a missing file does not take up a place.
        if (existing.size() == MaxFiles)
            break;
        if (QFileInfo(path).isFile() && !existing.contains(path))
            existing.append(path);
    }
    return existing;
}

void RecentSessions::add(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (path.isEmpty() || !QFileInfo(absolute).isFile())
        return;
    // Starting from the filtered list also drops missing files from the store. With A B C D E
    // stored, adding C gives C A B D E and adding F gives F A B C D.
    QStringList list = files();
    list.removeAll(absolute);
    list.prepend(absolute);
    while (list.size() > MaxFiles)
        list.removeLast();
    m_settings->setValue(QLatin1String(key), list);
    m_settings->sync();
    emit filesChanged();
}
