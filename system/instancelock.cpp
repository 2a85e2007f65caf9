#include "instancelock.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QStandardPaths>

#include <sys/stat.h>

#include <vector>

namespace {
// Locks another instance has taken over. Never unlocked: unlocking removes
// the lock file by its name, and that file is the other instance's now.
// Kept to the end of the process and not destroyed then either.
std::vector<std::unique_ptr<QLockFile>> &abandonedLocks()
{
    static auto *locks = new std::vector<std::unique_ptr<QLockFile>>;
    return *locks;
}
} // namespace

QString InstanceLock::defaultPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return QDir(dir).filePath(QStringLiteral("vossa-cardela.lock"));
}

InstanceLock::InstanceLock(const QString &path)
    : m_path(path)
{
}

InstanceLock::~InstanceLock()
{
    if (m_lock && !isHeld())
        abandonedLocks().push_back(std::move(m_lock));
}

bool InstanceLock::tryAcquire()
{
    if (isHeld())
        return true;
    if (m_lock)
        abandonedLocks().push_back(std::move(m_lock));
    auto lock = std::make_unique<QLockFile>(m_path);
    // Never stale by age: an instance may run for days. A lock whose
    // process is gone is taken all the same.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError)
            return false;
        // No lock to be had (no runtime directory, no right to write
        // there): nobody else can hold it either, and the network must
        // not stay off for that.
        qWarning() << "Could not create the instance lock" << m_path << ": running without it";
        m_unusable = true;
        return true;
    }
    m_lock = std::move(lock);
    m_identity = fileIdentity();
    return true;
}

QByteArray InstanceLock::fileIdentity() const
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(m_path).constData(), &info) != 0)
        return QByteArray();
    return QByteArray::number(qulonglong(info.st_dev)) + ':' + QByteArray::number(qulonglong(info.st_ino))
        + ':' + QByteArray::number(qlonglong(info.st_ctim.tv_sec)) + '.'
        + QByteArray::number(qlonglong(info.st_ctim.tv_nsec));
}

bool InstanceLock::takeOver()
{
    if (isHeld())
        return true;
    qInfo() << "Taking the instance lock over from process" << holderPid();
    QFile::remove(m_path);
    return tryAcquire();
}

qint64 InstanceLock::holderPid() const
{
    QLockFile probe(m_path);
    qint64 pid = 0;
    QString host;
    QString application;
    if (!probe.getLockInfo(&pid, &host, &application))
        return 0;
    return pid;
}

bool InstanceLock::isHeld() const
{
    if (m_unusable)
        return true;
    return m_lock && m_lock->isLocked() && !m_identity.isEmpty() && fileIdentity() == m_identity
        && holderPid() == QCoreApplication::applicationPid();
}
