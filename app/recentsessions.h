#pragma once

#include <QObject>
#include <QStringList>

class QSettings;

// The session files used last, newest first, as the session panel lists
// them: at most five, and only files that still exist. Kept in
// "recent_sessions.json" in the per-user application data directory, written
// through the file module like every file of the application; a list that
// earlier versions kept in the settings store under "recent_sessions" is
// taken over while that file does not exist.
class RecentSessions : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList files READ files NOTIFY filesChanged)

public:
    static constexpr int MaxFiles = 5;
    static const char *const listFileName;

    // `settings` is only read, for the list of earlier versions; it must
    // outlive this object. `listFile` empty: "recent_sessions.json" in the
    // application data directory.
    explicit RecentSessions(
        QSettings *settings, const QString &listFile = QString(), QObject *parent = nullptr);

    QStringList files() const;
    QString listFile() const { return m_listFile; }
    // Puts the path first (once); paths of files that do not exist are ignored.
    // True when the list was stored; false (logged) when its file was not
    // written, and the list shown keeps the path for this run.
    Q_INVOKABLE bool add(const QString &path);

signals:
    void filesChanged();

private:
    QStringList stored() const;

    QSettings *m_settings;
    QString m_listFile;
    QStringList m_unstored; // the list of this run when its file could not be written
};
