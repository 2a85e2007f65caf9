/*
 * Gives a test a real but tiny file system that can run full or turn read-only. isolate() leaves
 * its outcome in a string shared by the whole process, and mount() goes ahead only when that
 * string is empty. fill() and makeReadOnly() act on the folder that mount() covered, so they need
 * a successful mount() first.
 */
#include "tinyfs.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

const char *const FillerName = "filler";

// Empty means isolated. The starting text makes mount() fail with a reason when isolate() never
// ran.
QString &isolationProblem()
{
    static QString problem = QStringLiteral("TinyFs::isolate() was not called first in main()");
    return problem;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool writeProcFile(const char *path, const QByteArray &text)
{
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

} // namespace

void TinyFs::isolate()
{
    if (::unshare(CLONE_NEWNS) != 0) {
        // Not root: a user namespace of the process's own maps its user to root there.
        const int asRoot = errno;
        // Both ids are read before unshare(): inside a new user namespace with no mapping yet,
        // these calls return the overflow id instead.
        const QByteArray uid = QByteArray::number(uint(::getuid()));
        const QByteArray gid = QByteArray::number(uint(::getgid()));
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            isolationProblem()
                = QStringLiteral("cannot make a mount namespace of the test's own (%1; in a user "
                                 "namespace: %2); run it as root or where user namespaces are allowed")
                      .arg(systemError(asRoot), systemError(errno));
            return;
        }
        // The order matters: an unprivileged process may write gid_map only after setgroups is
        // denied. A map line holds the inside id, the outside id and a count, so for user 1000 "0
        // 1000 1" makes that one user root inside.
        if (!writeProcFile("/proc/self/setgroups", "deny")
            || !writeProcFile("/proc/self/uid_map", "0 " + uid + " 1")
            || !writeProcFile("/proc/self/gid_map", "0 " + gid + " 1")) {
            isolationProblem()
                = QStringLiteral("cannot map the user to root in the test's user namespace: %1")
                      .arg(systemError(errno));
            return;
        }
    }
    // Nothing mounted here travels back to the machine's tree.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        isolationProblem()
            = QStringLiteral("cannot make the test's mounts private: %1").arg(systemError(errno));
        return;
    }
    isolationProblem().clear();
}

TinyFs::TinyFs(int sizeKiB)
    : m_sizeKiB(sizeKiB)
{
}

TinyFs::~TinyFs()
{
    // Runs before the destructor of m_dir, which could not remove a folder that is still a mount
    // point. MNT_DETACH works even while a file in it is open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

bool TinyFs::mount(QString *error)
{
    if (!isolationProblem().isEmpty()) {
        *error = isolationProblem();
        return false;
    }
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary folder: %1").arg(m_dir.errorString());
        return false;
    }
    const QByteArray options = "size=" + QByteArray::number(m_sizeKiB) + "k,mode=0755";
    if (::mount("cardela-tinyfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
            options.constData())
        != 0) {
        *error = QStringLiteral("cannot mount a %1 KiB tmpfs on %2: %3")
                     .arg(m_sizeKiB)
                     .arg(m_dir.path(), systemError(errno));
        return false;
    }
    m_mounted = true;
    return true;
}

qint64 TinyFs::freePages() const
{
    struct statvfs fs;
    if (::statvfs(QFile::encodeName(m_dir.path()).constData(), &fs) != 0)
        return -1;
    return qint64(fs.f_bavail) * qint64(fs.f_frsize) / PageSize;
}

bool TinyFs::fill(int freePages, QString *error)
{
    const QByteArray name = QFile::encodeName(filePath(QLatin1String(FillerName)));
    // O_APPEND lets a repeated fill() go on from the existing filler, so a later call can leave a
    // different number of pages.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) {
        *error = QStringLiteral("cannot create the filler: %1").arg(systemError(errno));
        return false;
    }
    const QByteArray page(PageSize, 'x');
    while (::write(fd, page.constData(), size_t(page.size())) == page.size()) { }
    const int writeError = errno;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    bool ok = writeError == ENOSPC;
    // Cutting whole pages off the end frees that many. On an empty 64 KiB file system the filler
    // grows to 65536 bytes and fill(1) cuts it to 61440. When more pages are asked for than the
    // filler holds, qMax stops at length zero and the count below reports the difference.
    if (ok && freePages > 0)
        ok = ::ftruncate(fd, qMax<off_t>(0, size - off_t(freePages) * PageSize)) == 0;
    ::close(fd);
    if (!ok) {
        *error = QStringLiteral("cannot fill the tmpfs: %1").arg(systemError(writeError));
        return false;
    }
    if (this->freePages() != freePages) {
        *error = QStringLiteral("the tmpfs has %1 free pages, not %2").arg(this->freePages()).arg(freePages);
        return false;
    }
    return true;
}

bool TinyFs::makeReadOnly(QString *error)
{
    if (::mount(
            nullptr, QFile::encodeName(m_dir.path()).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr)
        != 0) {
        *error = QStringLiteral("cannot remount the tmpfs read-only: %1").arg(systemError(errno));
        return false;
    }
    return true;
}

QStringList TinyFs::entries() const
{
    QStringList names
        = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    names.removeAll(QLatin1String(FillerName));
    return names;
}

QByteArray TinyFs::readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened and an empty file both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
