/*
 * Keeps the short list of session files used last and stores it as a JSON object with a "files"
 * array. Reading goes through stored(), which picks the source, and files(), which filters the
 * result; nothing is cached unless a write failed. add() builds on the filtered list, so entries
 * whose files have vanished leave the store at the next successful write.
 */
#include "recentsessions.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>

#include "jsonfile.h"

namespace {
const char *const legacyKey = "recent_sessions";
const QString FilesKey = QStringLiteral("files");
} // namespace

const char *const RecentSessions::listFileName = "recent_sessions.json";

RecentSessions::RecentSessions(QSettings *settings, const QString &listFile, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_listFile(listFile)
{
    if (m_listFile.isEmpty()) {
        m_listFile = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                         .filePath(QLatin1String(listFileName));
    }
}

QStringList RecentSessions::stored() const
{
    if (!m_unstored.isEmpty())
        return m_unstored;
    // The old settings list counts only until the first successful add() creates the file, which
    // then holds the entries taken over.
    if (!QFileInfo::exists(m_listFile))
        return m_settings ? m_settings->value(QLatin1String(legacyKey)).toStringList() : QStringList();
    const JsonFile::ReadResult file = JsonFile::read(m_listFile);
    QStringList list;
    for (const QJsonValue &value : file.document.object().value(FilesKey).toArray()) {
        // Entries that are not strings are skipped; a document without the array gives an empty
        // list.
        if (value.isString())
            list.append(value.toString());
    }
    return list;
}

QStringList RecentSessions::files() const
{
    QStringList existing;
    for (const QString &path : stored()) {
        // The limit counts entries that passed the check, so missing files at the front do not use
        // up places.
        if (existing.size() == MaxFiles)
            break;
        if (QFileInfo(path).isFile() && !existing.contains(path))
            existing.append(path);
    }
    return existing;
}

bool RecentSessions::add(const QString &path)
{
    // Made absolute so that one file given by different relative paths is recognised as the same
    // entry.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (path.isEmpty() || !QFileInfo(absolute).isFile())
        return false;
    QStringList list = files();
    list.removeAll(absolute);
    list.prepend(absolute);
    // Five existing entries plus a new one make six, and the oldest is dropped; re-adding a listed
    // file only moves it.
    while (list.size() > MaxFiles)
        list.removeLast();
    QDir().mkpath(QFileInfo(m_listFile).absolutePath());
    QString why;
    const bool written = JsonFile::write(m_listFile,
        QJsonDocument(QJsonObject { { FilesKey, QJsonArray::fromStringList(list) } }), QString(), &why);
    if (written) {
        m_unstored.clear();
    } else {
        qWarning() << "Recent sessions not stored in" << m_listFile << why;
        // From now on stored() returns this list instead of the file, until a later write
        // succeeds.
        m_unstored = list;
    }
    emit filesChanged();
    return written;
}
