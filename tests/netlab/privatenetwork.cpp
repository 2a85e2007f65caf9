/*
 * Decides whether the process is cut off from the machine's network, by two tests in turn. It
 * compares its own namespace link with that of process 1, then looks for an interface other than
 * loopback. The second test also covers the case where process 1 cannot be read.
 */
#include "privatenetwork.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QNetworkInterface>

#include <unistd.h>

namespace {

// The namespace a process's network link names, such as "net:[4026531840]";
// empty when it cannot be read (process 1 of another user).
QByteArray namespaceOf(const char *process)
{
    char target[128];
    const QByteArray path = QByteArray("/proc/") + process + "/ns/net";
    const ssize_t n = ::readlink(path.constData(), target, sizeof target);
    // readlink adds no terminating zero, so the length it returns sets the end of the text.
    return n > 0 ? QByteArray(target, int(n)) : QByteArray();
}

QString programName()
{
    const QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    return path.isEmpty() ? QStringLiteral("this program") : QFileInfo(path).fileName();
}

} // namespace

bool PrivateNetwork::check(QString *why)
{
    QString found;
    const QByteArray own = namespaceOf("self");
    const QByteArray machine = namespaceOf("1");
    // Two unreadable links would both be empty and compare equal, hence the test for empty first.
    if (!own.isEmpty() && own == machine)
        found = QStringLiteral("it runs in the network namespace of process 1");
    if (found.isEmpty()) {
        const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
        for (const QNetworkInterface &interface : interfaces) {
            // One such interface is enough to refuse, whether it is up or down.
            if (!interface.flags().testFlag(QNetworkInterface::IsLoopBack)) {
                found = QStringLiteral("its network namespace has the interface %1").arg(interface.name());
                break;
            }
        }
    }
    if (found.isEmpty())
        return true;
    if (why) {
        const QString name = programName();
        *why = QStringLiteral("%1 opens network sockets and refuses to run on this machine's own network (%2): "
                              "run it through ./test (for example ./test -R %1), or a benchmark through "
                              "scripts/in-private-netns.sh, which give it a private network namespace")
                   .arg(name, found);
    }
    return false;
}
