// The remote control under load, over the net lab. The application's model
// and its OSC server run on host 1, the client on host 3 (threads of this
// process with a socket made in that host's namespace), the simulated
// devices on hosts 2, 4 and 5.
// 1. Writes: 1000 OSC writes per second for a few seconds, spread over four
//    processors (a device connection paces its messages at one per 2 ms);
//    prints how many the application wrote through the machines, the set
//    frames that reached the devices, whether each output's last value is on
//    its device, and the longest stall of the event loop meanwhile. Then a
//    flood of 5000 subscription attempts and the longest stall it causes.
// 2. Meters: 64 devices in the session, in the monitoring view, so the
//    devices stream every meter to the application with or without an OSC
//    subscriber. Rounds alternate between no subscriber and a client
//    subscribed to every input and output meter; prints the CPU of the
//    application's thread in both, and OSC's own share: the difference,
//    which leaves out the devices' meter stream and the work of the
//    connections (target: under 5 % of one core). Also the meter changes
//    the application receives and the rate the client receives. No
//    thresholds; figures are noisy on a shared machine.
//   scripts/in-private-netns.sh build/bench/osc/bench_osc [seconds]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTimer>

#include <arpa/inet.h>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "benchwait.h"
#include "machine.h"
#include "netlab.h"
#include "oscmessage.h"
#include "oscpeerfilter.h"
#include "oscrequesthandler.h"
#include "oscserver.h"
#include "oscsubscriptions.h"
#include "parameter.h"
#include "system.h"
#include "workspaceview.h"

namespace {

constexpr int MeterDevices = 64;
constexpr int WriteDevices = 4;
constexpr quint16 OscPort = 9210;

// The client's socket lives in host 3; the thread that uses it does not
// touch Qt. CPU of this thread counts in the process's rusage, so the meter
// part measures the main thread alone (RUSAGE_THREAD).
double mainThreadCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double mainThreadCpuShare(double seconds)
{
    const double cpu = mainThreadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    waitFor([] { return false; }, int(seconds * 1000));
    return (mainThreadCpuSeconds() - cpu) / (wall.nsecsElapsed() / 1e9);
}

int simSets(NetLab &lab, QProcess *sim)
{
    static const QRegularExpression line(QStringLiteral("devsim: stats .* sets=(\\d+)"));
    const int before = lab.output(sim).count("devsim: stats");
    sim->write("stats\n");
    if (!waitFor([&] { return lab.output(sim).count("devsim: stats") > before; }, 10000))
        return -1;
    QRegularExpressionMatchIterator it = line.globalMatch(QString::fromUtf8(lab.output(sim)));
    QRegularExpressionMatch last;
    while (it.hasNext())
        last = it.next();
    return last.captured(1).toInt();
}

QProcess *startSim(
    NetLab &lab, int host, const QJsonArray &devices, std::vector<std::unique_ptr<QTemporaryFile>> &files)
{
    files.push_back(std::make_unique<QTemporaryFile>());
    if (!files.back()->open())
        return nullptr;
    files.back()->write(QJsonDocument(devices).toJson());
    files.back()->flush();
    return lab.start(host, QStringLiteral(DEVSIM_PROGRAM), { "--devices", files.back()->fileName() });
}

bool allSettled(const System &system, int count)
{
    if (system.orphanMap().size() + system.machineMap().size() < count)
        return false;
    for (const Machine *m : system.orphanMap()) {
        if (m->connectionStatus() != Machine::Connected || !m->isRefreshed())
            return false;
    }
    return true;
}

// The messages in one datagram: one, or those of a bundle (nested ones too).
long oscMessageCount(const char *data, size_t size)
{
    if (size < 16 || std::memcmp(data, "#bundle", 8) != 0)
        return size > 0 && data[0] == '/' ? 1 : 0;
    long count = 0;
    for (size_t at = 16; at + 4 <= size;) {
        quint32 length = 0;
        std::memcpy(&length, data + at, 4);
        length = ntohl(length);
        at += 4;
        if (length > size - at)
            break;
        count += oscMessageCount(data + at, length);
        at += length;
    }
    return count;
}

// The value of a device's slot as the simulator prints it ("get" command).
QString simValue(NetLab &lab, QProcess *sim, int handle, const QString &path)
{
    const QByteArray prefix = QStringLiteral("devsim: get %1 %2 = ").arg(handle).arg(path).toUtf8();
    const int before = lab.output(sim).count(prefix);
    sim->write(QStringLiteral("get %1 %2\n").arg(handle).arg(path).toUtf8());
    if (!waitFor([&] { return lab.output(sim).count(prefix) > before; }, 10000))
        return QString();
    const QByteArray out = lab.output(sim);
    const int at = out.lastIndexOf(prefix) + prefix.size();
    return QString::fromUtf8(out.mid(at, out.indexOf('\n', at) - at)).trimmed();
}

// The application writes every message to its log file; here they are
// formatted and written to /dev/null, so the cost stays and the output is the figures.
FILE *g_log = nullptr;
void quietHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    std::fprintf(g_log, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    g_log = std::fopen("/dev/null", "w");
    qInstallMessageHandler(quietHandler);
    const double seconds = argc > 1 ? std::max(1.0, atof(argv[1])) : 5.0;
    ComMessage::registerMetaType();

    NetLab lab;
    QString why;
    if (lab.setUp(5, &why) != NetLab::SetUp::Ready) {
        std::fprintf(stderr, "no net lab: %s\n", qPrintable(why));
        return 1;
    }
    std::vector<std::unique_ptr<QTemporaryFile>> files;
    // Host 2: the four processors the writes go to, then a share of the rest.
    QJsonArray hostDevices[3];
    for (int i = 0; i < MeterDevices; ++i) {
        static const char *const models[] = { "Pelion", "ArcoS", "PelionF", "ArcoL", "ArcoSF", "ArcoLF" };
        const int handle = 100 + i;
        const char *model = i < WriteDevices ? "Pelion" : models[i % 6];
        hostDevices[i < WriteDevices ? 0 : i % 3].append(QJsonObject {
            { "model", model }, { "handle", handle }, { "name", QStringLiteral("Dev%1").arg(handle) } });
    }
    QProcess *writeSim = startSim(lab, 2, hostDevices[0], files);
    startSim(lab, 4, hostDevices[1], files);
    startSim(lab, 5, hostDevices[2], files);

    // The client socket, made inside host 3.
    if (!lab.enter(3))
        return 1;
    const int client = ::socket(AF_INET, SOCK_DGRAM, 0);
    lab.leave();
    if (!lab.enter(1) || client < 0)
        return 1;
    sockaddr_in server {};
    server.sin_family = AF_INET;
    server.sin_port = htons(OscPort);
    server.sin_addr.s_addr = htonl(lab.hostAddress(1).toIPv4Address());

    System system(nullptr, ComClientTiming(), 100);
    OscServer oscServer;
    OscRequestHandler handler(&system);
    handler.setPeerFilter(OscPeerFilter(lab.hostAddress(1), lab.hostAddress(3).toString()));
    QObject::connect(&oscServer, &OscServer::received, &handler, &OscRequestHandler::handle);
    QObject::connect(&handler, &OscRequestHandler::reply, &oscServer, &OscServer::send);
    QObject::connect(&handler, &OscRequestHandler::replyBundle, &oscServer, &OscServer::sendDatagram);
    if (!oscServer.start(lab.hostAddress(1), OscPort, &why)) {
        std::fprintf(stderr, "no OSC server: %s\n", qPrintable(why));
        return 1;
    }
    if (!waitFor([&] { return allSettled(system, MeterDevices); }, 240000)) {
        std::fprintf(stderr, "only %d devices found and read\n", int(system.orphanMap().size()));
        return 1;
    }
    const QList<Machine *> orphans = system.orphanMap().values();
    for (Machine *m : orphans)
        system.actionAddOrphanMachineToSession(m);
    if (!waitFor([&] { return system.machineMap().size() == MeterDevices; }, 60000))
        return 1;
    waitFor([] { return false; }, 3000);

    // 1. Writes, from a thread at a steady 1000 per second.
    const int writes = int(seconds * 1000);
    // Joining the session writes to the devices for a few seconds (the
    // groups' neutral values, the outputs' presets); the writes begin on
    // quiet devices, so the last values they hold are the OSC writes'.
    int setsBefore = simSets(lab, writeSim);
    for (int quiet = 0; quiet < 60; ++quiet) {
        waitFor([] { return false; }, 1000);
        const int sets = simSets(lab, writeSim);
        if (sets == setsBefore)
            break;
        setsBefore = sets;
    }
    long accepted = 0;
    for (int i = 0; i < WriteDevices; ++i) {
        QObject::connect(
            system.machineMap().value(100 + i), &Machine::parameterWritten, [&accepted] { ++accepted; });
    }
    std::atomic<bool> sending { true };
    std::thread sender([&] {
        QElapsedTimer clock;
        clock.start();
        for (int n = 0; n < writes; ++n) {
            while (clock.nsecsElapsed() < qint64(n) * 1000000)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            const QString address = QStringLiteral("/vossa/machine/%1/out/%2/gain")
                                        .arg(100 + n % WriteDevices)
                                        .arg(1 + (n / WriteDevices) % 8);
            const QByteArray datagram
                = OscMessage { address, { OscArgument::real(-(n % 400) / 10.0) } }.encode();
            ::sendto(client, datagram.constData(), size_t(datagram.size()), 0,
                reinterpret_cast<const sockaddr *>(&server), sizeof server);
        }
        sending = false;
    });
    // The event loop's longest gap between ticks of a 1 ms timer.
    QElapsedTimer loopClock;
    loopClock.start();
    qint64 lastTick = 0;
    qint64 worstGap = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = loopClock.nsecsElapsed();
        if (lastTick)
            worstGap = std::max(worstGap, now - lastTick);
        lastTick = now;
    });
    tick.start(1);
    QElapsedTimer writeClock;
    writeClock.start();
    waitFor([&] { return !sending; }, int(seconds * 1000) + 60000);
    const double sendMs = writeClock.nsecsElapsed() / 1e6;
    tick.stop();
    sender.join();
    int delivered = 0;
    waitFor(
        [&] {
            delivered = simSets(lab, writeSim) - setsBefore;
            return delivered >= writes;
        },
        30000);
    const double deliveredMs = writeClock.nsecsElapsed() / 1e6;
    // The last value written to each output must be what the device holds.
    int right = 0;
    for (int n = std::max(0, writes - WriteDevices * 8); n < writes; ++n) {
        const QString value = simValue(lab, writeSim, 100 + n % WriteDevices,
            QStringLiteral("out/%1/gain").arg(1 + (n / WriteDevices) % 8));
        right += std::abs(value.toDouble() + (n % 400) / 10.0) < 0.05 && !value.isEmpty() ? 1 : 0;
    }
    std::printf("writes: %d OSC writes sent in %.0f ms to %d processors; %ld written through the machines' "
                "parameters; %d set frames reached the devices after %.0f ms; the last value of %d of the %d "
                "outputs is on its device\n",
        writes, sendMs, WriteDevices, accepted, delivered, deliveredMs, right, WriteDevices * 8);
    std::printf("longest gap between 1 ms ticks of the event loop while writing: %.1f ms\n", worstGap / 1e6);

    // 1b. A subscription flood: 5000 attempts in a burst, patterns that match
    // every session machine's slots (each accepted one makes the server walk
    // them all again) mixed with patterns that can match nothing.
    {
        int handled = 0;
        const auto counting = QObject::connect(&oscServer, &OscServer::received, [&handled] { ++handled; });
        std::atomic<bool> flooding { true };
        std::thread flooder([&] {
            for (int n = 0; n < 5000; ++n) {
                const QString pattern = n % 2
                    ? QStringLiteral("/vossa/junk/%1").arg(n)
                    : QStringLiteral("/vossa/machine/{%1,*}/*/*/gain").arg(70000 + n);
                const QByteArray datagram = OscMessage {
                    QStringLiteral("/vossa/subscribe"),
                    { OscArgument::text(pattern), OscArgument::integer(600) }
                }.encode();
                ::sendto(client, datagram.constData(), size_t(datagram.size()), 0,
                    reinterpret_cast<const sockaddr *>(&server), sizeof server);
                // About 20,000 a second: faster, the sockets' buffers drop most of them.
                if (n % 20 == 19)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            flooding = false;
        });
        lastTick = 0;
        worstGap = 0;
        tick.start(1);
        // Until the server has handled every request (a few may be lost in the sockets).
        waitFor([&] { return !flooding && handled >= 5000; }, 30000);
        tick.stop();
        flooder.join();
        QObject::disconnect(counting);
        std::printf("subscription flood: 5000 attempts, %d handled, %d kept (at most %d a host); longest gap "
                    "between 1 ms ticks of the event loop: %.1f ms (target: under 50)\n",
            handled, handler.subscriptions()->count(), OscSubscriptions::MaxPerHost, worstGap / 1e6);
        handler.subscriptions()->clear();
    }

    // 2. Meters of every device, in the monitoring view: the devices stream
    // every meter to the application whether or not anyone follows them over
    // OSC (the view itself subscribes them). Rounds alternate between no
    // subscriber and a subscriber to every meter, so a drift of the shared
    // machine's load falls on both; OSC's own share is the difference.
    system.actionSetWorkspaceViewId(WorkspaceView::MonitoringView);
    waitFor([] { return false; }, 3000);
    int viewMeters = 0;
    long meterChanges = 0;
    for (const Machine *m : system.machineMap()) {
        for (const QString &name : m->currentSubscriptions())
            viewMeters += name.endsWith(QLatin1String("/meter")) ? 1 : 0;
        for (const QString &name : m->parameterNames()) {
            if (name.endsWith(QLatin1String("/meter")))
                QObject::connect(
                    m->parameter(name), &Parameter::valueChanged, [&meterChanges] { ++meterChanges; });
        }
    }
    std::atomic<long> datagrams { 0 };
    std::atomic<long> received { 0 };
    std::atomic<bool> listening { true };
    std::thread receiver([&] {
        char buffer[65536];
        pollfd fd { client, POLLIN, 0 };
        while (listening) {
            if (::poll(&fd, 1, 100) <= 0)
                continue;
            const ssize_t size = ::recv(client, buffer, sizeof buffer, 0);
            if (size > 0) {
                ++datagrams;
                received += oscMessageCount(buffer, size_t(size));
            }
        }
    });
    const auto request = [&](const char *address, const char *pattern) {
        QVector<OscArgument> arguments { OscArgument::text(QLatin1String(pattern)) };
        if (address == QLatin1String("/vossa/subscribe"))
            arguments.append(OscArgument::integer(3600));
        const QByteArray datagram = OscMessage { QLatin1String(address), arguments }.encode();
        ::sendto(client, datagram.constData(), size_t(datagram.size()), 0,
            reinterpret_cast<const sockaddr *>(&server), sizeof server);
    };
    static const char *const patterns[] = { "/vossa/machine/*/in/*/meter", "/vossa/machine/*/out/*/meter" };
    constexpr int Rounds = 3;
    double without = 0;
    double with = 0;
    double smallest = 1;
    double largest = -1;
    long changesWithout = 0;
    long changesWith = 0;
    long messages = 0;
    long packets = 0;
    for (int round = 0; round < Rounds; ++round) {
        long changes = meterChanges;
        const double idle = mainThreadCpuShare(seconds);
        changesWithout += meterChanges - changes;
        for (const char *pattern : patterns)
            request("/vossa/subscribe", pattern);
        waitFor([] { return false; }, 1000);
        changes = meterChanges;
        const long messagesBefore = received;
        const long datagramsBefore = datagrams;
        const double busy = mainThreadCpuShare(seconds);
        changesWith += meterChanges - changes;
        messages += received - messagesBefore;
        packets += datagrams - datagramsBefore;
        for (const char *pattern : patterns)
            request("/vossa/unsubscribe", pattern);
        waitFor([] { return false; }, 1000);
        without += idle / Rounds;
        with += busy / Rounds;
        smallest = std::min(smallest, busy - idle);
        largest = std::max(largest, busy - idle);
    }
    const double measured = Rounds * seconds;
    std::printf(
        "meters: %d devices, %d meters subscribed by the monitoring view; the application receives %.0f "
        "meter changes per second without and %.0f with the OSC subscriber\n",
        MeterDevices, viewMeters, changesWithout / measured, changesWith / measured);
    std::printf("CPU of the application's thread, mean of %d rounds of %.0f s: %.1f %% of one core without a "
                "subscriber, %.1f %% with a subscriber to every meter\n",
        Rounds, seconds, 100 * without, 100 * with);
    std::printf(
        "OSC's own share (with minus without, the same meter stream from the devices in both): %.1f %% "
        "of one core (rounds %.1f to %.1f %%; target under 5 %%)\n",
        100 * (with - without), 100 * smallest, 100 * largest);
    std::printf("the subscriber receives %.0f meter messages per second in %.0f datagrams per second\n",
        messages / measured, packets / measured);
    listening = false;
    receiver.join();
    ::close(client);
    lab.leave();
    return 0;
}
