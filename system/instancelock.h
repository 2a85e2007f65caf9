#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QLockFile;

// The one instance of the application on this computer that drives the
// network: a lock file in the per-user runtime directory. A second instance
// finds it held and starts with its network off; turning its network on
// takes the lock over, and the first finds it lost and goes offline.
class InstanceLock
{
public:
    // "vossa-cardela.lock" in the runtime directory (XDG_RUNTIME_DIR).
    static QString defaultPath();

    explicit InstanceLock(const QString &path = defaultPath());
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // Takes the lock when no live instance holds it (a stale lock of a
    // crashed one is taken too). Where no lock file can be made at all,
    // runs without one: true, and held from then on.
    bool tryAcquire();
    // Takes the lock whoever holds it.
    bool takeOver();
    // This process holds the lock and nobody has taken it over since.
    bool isHeld() const;
    // The process that holds the lock file, 0 when none.
    qint64 holderPid() const;
    QString path() const { return m_path; }

private:
    // The lock file's identity on disk (inode and change time): a file made
    // anew by another instance differs even where it reuses the inode.
    QByteArray fileIdentity() const;

    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    QByteArray m_identity;
    bool m_unusable = false;
};
