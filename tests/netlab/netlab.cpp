/*
 * Builds small test networks from Linux network namespaces by running the ip program, and runs
 * programs inside them. setUp makes a switch namespace with a bridge and then the hosts, recording
 * each host once its namespace exists, so that tearDown knows what to delete. start, output and
 * stop handle child processes in a host, while enter and leave move the calling thread itself,
 * using the descriptor setUp saved. Two process-wide message handlers filter and reroute what is
 * logged meanwhile.
 */
#include "netlab.h"
#include "privatenetwork.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <atomic>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace {
QtMessageHandler g_previousHandler = nullptr;

void withoutWrites(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtInfoMsg && message.startsWith(QLatin1String("WOOWW")))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// The device connections log from their own thread, but Qt Test's handler
// and its list of expected messages (QTest::ignoreMessage) belong to the
// test's thread and take no lock. What another thread logs is handed to the
// test's thread and logged there, in order; a fatal message at once.
QtMessageHandler g_beforeRelay = nullptr;

void relayToMainThread(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application there is no thread to relay to. A fatal message ends the program once
    // the handler returns, so a queued one would never be printed.
    if (!app || type == QtFatalMsg || QThread::currentThread() == app->thread()) {
        g_beforeRelay(type, context, message);
        return;
    }
    // The context's texts are the program's own constants.
    const char *file = context.file;
    const char *function = context.function;
    const char *category = context.category;
    const int line = context.line;
    QMetaObject::invokeMethod(
        app,
        [=] {
            // A QMessageLogContext cannot be copied and the original is gone by now, so the lambda
            // carries its four values and builds a new one.
            const QMessageLogContext relayed(file, line, function, category);
            g_beforeRelay(type, relayed, message);
        },
        Qt::QueuedConnection);
}
} // namespace

void NetLab::quietWriteLog()
{
    // Installed once only: a second install would return withoutWrites as its own previous
    // handler, and the next message would recurse without end.
    if (!g_previousHandler)
        g_previousHandler = qInstallMessageHandler(withoutWrites);
}

// Held through a unique_ptr, so the address that the lambda in start captures stays valid when
// m_programs grows.
struct NetLab::Program
{
    std::unique_ptr<QProcess> process;
    QByteArray output;
};

namespace {

std::atomic<int> labCounter { 0 };

QString ipProgram()
{
    // Searched once and kept, an empty result too. The fixed directories help where a user's PATH
    // leaves out sbin.
    static const QString path = [] {
        QString found = QStandardPaths::findExecutable(QStringLiteral("ip"));
        if (found.isEmpty())
            found = QStandardPaths::findExecutable(QStringLiteral("ip"),
                                                   { QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                     QStringLiteral("/usr/bin"), QStringLiteral("/bin") });
        return found;
    }();
    return path;
}

} // namespace

NetLab::NetLab()
{
    if (!g_beforeRelay)
        g_beforeRelay = qInstallMessageHandler(relayToMainThread);
    m_prefix = QStringLiteral("cdl-%1-%2").arg(QCoreApplication::applicationPid()).arg(++labCounter);
    m_switch = m_prefix + QStringLiteral("-sw");
}

NetLab::~NetLab()
{
    tearDown();
}

QString NetLab::hostNamespace(int host) const
{
    return host >= 1 && host <= hostCount() ? m_hosts[size_t(host - 1)] : QString();
}

QHostAddress NetLab::hostAddress(int host) const
{
    // The number is not checked here; setUp's limit of 200 hosts keeps the last byte valid. Host 3
    // gets 10.77.0.3.
    return QHostAddress(QStringLiteral("10.77.0.%1").arg(host));
}

bool NetLab::ip(const QStringList &args, QString *error)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(ipProgram(), args);
    // Covers a program that did not start or took over 15 seconds, one that crashed, and one that
    // returned an error code.
    if (!process.waitForFinished(15000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        if (error) {
            *error = QStringLiteral("ip %1: %2 %3")
                         .arg(args.join(QLatin1Char(' ')), process.errorString(),
                              QString::fromLocal8Bit(process.readAll()).trimmed());
        }
        return false;
    }
    return true;
}

NetLab::SetUp NetLab::setUp(int hosts, QString *error)
{
    // Run by hand on the machine's own network, the lab would leave its
    // namespaces in the host's /run/netns.
    if (!PrivateNetwork::check(error))
        return SetUp::NotPermitted;
    if (ipProgram().isEmpty()) {
        *error = QStringLiteral("the net lab needs the ip program (iproute2)");
        return SetUp::NotPermitted;
    }
    if (hosts < 1 || hosts > 200) {
        *error = QStringLiteral("the net lab takes 1 to 200 hosts");
        return SetUp::Failed;
    }
    // Namespaces belong to threads, so this opens the calling thread's own, for leave to return
    // to. Close-on-exec keeps the descriptor out of child processes.
    m_originalNamespace = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);

    QString why;
    // The first command that needs the right to make namespaces, so its failure counts as
    // NotPermitted and later ones as Failed.
    if (!ip({ QStringLiteral("netns"), QStringLiteral("add"), m_switch }, &why)) {
        *error = QStringLiteral("network namespaces cannot be made here (run it through ./test, which gives it a "
                                "private namespace with its own /run/netns): ")
            + why;
        return SetUp::NotPermitted;
    }
    const QString sw = m_switch;
    const auto inSwitch = [&sw](QStringList args) { return QStringList { QStringLiteral("-n"), sw } + args; };
    // The chain stops at the first failure, so `why` holds that command's text. With snooping off,
    // the bridge floods multicast to its ports instead of tracking group membership.
    bool ok = ip(inSwitch({ "link", "set", "lo", "up" }), &why)
        && ip(inSwitch({ "link", "add", "br0", "type", "bridge", "mcast_snooping", "0" }), &why)
        && ip(inSwitch({ "link", "set", "br0", "up" }), &why);

    for (int host = 1; ok && host <= hosts; ++host) {
        const QString ns = QStringLiteral("%1-h%2").arg(m_prefix).arg(host);
        const QString port = QStringLiteral("h%1").arg(host);
        ok = ip({ "netns", "add", ns }, &why);
        if (!ok)
            break;
        // Recorded before the links are made, so a failure below still gets this namespace
        // deleted.
        m_hosts.push_back(ns);
        const QStringList inHost { QStringLiteral("-n"), ns };
        // The pair is created inside the switch namespace with its peer placed directly in the
        // host. The process's own namespace gains no interface, which PrivateNetwork::check would
        // refuse when a second lab is set up.
        ok = ip(inSwitch({ "link", "add", port, "type", "veth", "peer", "name", "eth0", "netns", ns }), &why)
            && ip(inSwitch({ "link", "set", port, "master", "br0" }), &why)
            && ip(inSwitch({ "link", "set", port, "up" }), &why)
            && ip(inHost + QStringList { "link", "set", "lo", "up" }, &why)
            && ip(inHost
                      + QStringList { "addr", "add", hostAddress(host).toString() + QStringLiteral("/24"), "dev",
                                      "eth0" },
                  &why)
            && ip(inHost + QStringList { "link", "set", "eth0", "up" }, &why);
    }
    if (!ok) {
        *error = why;
        tearDown();
        return SetUp::Failed;
    }
    return SetUp::Ready;
}

QProcess *NetLab::start(int host, const QString &program, const QStringList &args)
{
    auto entry = std::make_unique<Program>();
    entry->process = std::make_unique<QProcess>();
    QProcess *process = entry->process.get();
    Program *raw = entry.get();
    process->setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(process, &QProcess::readyRead, process, [raw] { raw->output += raw->process->readAll(); });
    // ip replaces itself with the program, so the signals from stop reach the program itself. If
    // the program cannot be run, ip has still started, and its error text ends up in the output.
    process->start(ipProgram(), QStringList { QStringLiteral("netns"), QStringLiteral("exec"), hostNamespace(host),
                                              program }
                       + args);
    process->waitForStarted(10000);
    m_programs.push_back(std::move(entry));
    return process;
}

QByteArray NetLab::output(QProcess *process)
{
    for (const auto &entry : m_programs) {
        if (entry->process.get() == process) {
            // Takes what readyRead has not delivered yet, since that signal needs a running event
            // loop or a wait on the process. It does not wait for more.
            entry->output += process->readAll();
            return entry->output;
        }
    }
    return QByteArray();
}

void NetLab::stop(QProcess *process)
{
    // The entry stays in m_programs, so output still works after the program has ended.
    if (process->state() == QProcess::NotRunning)
        return;
    process->terminate();
    if (!process->waitForFinished(5000)) {
        process->kill();
        process->waitForFinished(5000);
    }
}

bool NetLab::enter(int host)
{
    const QString ns = hostNamespace(host);
    if (ns.isEmpty() || m_originalNamespace < 0)
        return false;
    const QByteArray path = QFile::encodeName(QStringLiteral("/run/netns/") + ns);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    // A failed move must not clear the flag: a thread already in host 1 that fails to enter host 2
    // is still in host 1 and has to leave it.
    m_entered = m_entered || ok;
    return ok;
}

void NetLab::leave()
{
    // setns acts on the calling thread only, so this must run on the thread that called enter. If
    // it fails, the flag stays set and a later call tries again.
    if (m_entered && m_originalNamespace >= 0 && ::setns(m_originalNamespace, CLONE_NEWNET) == 0)
        m_entered = false;
}

void NetLab::tearDown()
{
    // The order matters: the thread goes home first, then the programs end, and only then are the
    // names deleted, because a namespace lives on while a process or thread is still in it.
    leave();
    for (const auto &entry : m_programs)
        stop(entry->process.get());
    m_programs.clear();
    // Deleting a namespace removes its end of the veth pair, and with it the
    // other end; the switch namespace takes the bridge with it.
    for (const QString &ns : m_hosts)
        ip({ QStringLiteral("netns"), QStringLiteral("del"), ns }, nullptr);
    m_hosts.clear();
    // An open descriptor means setUp got as far as trying to make the switch. Resetting it to -1
    // lets the destructor run this again after a failed setUp without effect.
    if (m_originalNamespace >= 0) {
        ip({ QStringLiteral("netns"), QStringLiteral("del"), m_switch }, nullptr);
        ::close(m_originalNamespace);
        m_originalNamespace = -1;
    }
}
