// The remote control under load, over the net lab. The application's model
// and its OSC server run on host 1, the client on host 3 (a thread of this
// process with a socket made in that host's namespace), the simulated
// devices on hosts 2, 4 and 5.
// 1. Writes: 1000 OSC writes per second for a few seconds, spread over four
//    processors (a device connection paces its messages at one per 2 ms);
//    prints how many reached the devices and the longest stall of the event
//    loop meanwhile.
// 2. Meters: 64 devices in the session, a client subscribed to every input
//    and output meter; prints the CPU of the application without and with
//    the subscriber (target: the subscriber costs under 5 % of one core) and
//    the rate the client receives. No thresholds; figures are noisy on a
//    shared machine.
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
#include <cstdio>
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
    const int setsBefore = simSets(lab, writeSim);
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
    std::printf("writes: %d OSC writes in %.0f ms to %d processors; %d set frames reached the devices after "
                "%.0f ms\n",
        writes, sendMs, WriteDevices, delivered, deliveredMs);
    std::printf("longest gap between 1 ms ticks of the event loop while writing: %.1f ms\n", worstGap / 1e6);

    // 2. Meters of every device: first without a subscriber in the set-up
    // view (no meters travel) and in the monitoring view (the devices stream
    // every meter to the application), then with the subscriber.
    std::printf(
        "CPU without a subscriber, set-up view: %.1f %% of one core\n", 100 * mainThreadCpuShare(seconds));
    system.actionSetWorkspaceViewId(WorkspaceView::MonitoringView);
    waitFor([] { return false; }, 3000);
    const double streaming = mainThreadCpuShare(seconds);
    std::printf(
        "CPU without a subscriber, monitoring view (the devices stream their meters): %.1f %% of one core\n",
        100 * streaming);
    std::atomic<long> received { 0 };
    std::atomic<bool> listening { true };
    for (const char *pattern : { "/vossa/machine/*/in/*/meter", "/vossa/machine/*/out/*/meter" }) {
        const QByteArray datagram = OscMessage {
            "/vossa/subscribe", { OscArgument::text(QLatin1String(pattern)), OscArgument::integer(3600) }
        }.encode();
        ::sendto(client, datagram.constData(), size_t(datagram.size()), 0,
            reinterpret_cast<const sockaddr *>(&server), sizeof server);
    }
    std::thread receiver([&] {
        char buffer[2048];
        pollfd fd { client, POLLIN, 0 };
        while (listening) {
            if (::poll(&fd, 1, 100) > 0 && ::recv(client, buffer, sizeof buffer, 0) > 0)
                ++received;
        }
    });
    int meters = 0;
    waitFor([] { return false; }, 3000);
    for (const Machine *m : system.machineMap()) {
        for (const QString &name : m->currentSubscriptions())
            meters += name.endsWith(QLatin1String("/meter")) ? 1 : 0;
    }
    const long receivedBefore = received;
    const double share = mainThreadCpuShare(seconds);
    const long rate = long((received - receivedBefore) / seconds);
    std::printf(
        "CPU with a subscriber to %d meters of %d devices, monitoring view: %.1f %% of one core; the "
        "subscriber's own share %.1f %% (target under 5 %%); the client receives %ld messages per second\n",
        meters, MeterDevices, 100 * share, 100 * (share - streaming), rate);
    listening = false;
    receiver.join();
    ::close(client);
    lab.leave();
    return 0;
}
