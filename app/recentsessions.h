#pragma once

#include <QObject>
#include <QStringList>

class QSettings;

// The session files used last, newest first, as the session panel lists
// them: at most five, and only files that still exist. Kept in the per-user
// settings store under "recent_sessions".
class RecentSessions : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList files READ files NOTIFY filesChanged)

public:
    static constexpr int MaxFiles = 5;

    // `settings` is read and written by every call; it must outlive this object.
    explicit RecentSessions(QSettings *settings, QObject *parent = nullptr);

    QStringList files() const;
    // Puts the path first (once); paths of files that do not exist are ignored.
    Q_INVOKABLE void add(const QString &path);

signals:
    void filesChanged();

private:
    QStringList stored() const;

    QSettings *m_settings;
};
