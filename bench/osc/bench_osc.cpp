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
#include <QProcess>
#include <QTimer>

#include <arpa/inet.h>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "benchlab.h"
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
// The write devices' simulator is the first host's.
const int DeviceHosts[] = { 2, 4, 5 };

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    quietLog();
    const double seconds = argc > 1 ? std::max(1.0, atof(argv[1])) : 5.0;

    // Hosts 2, 4 and 5 simulate the devices; the client's socket lives in
    // host 3 and the thread that uses it does not touch Qt, so the CPU of
    // the main thread alone measures the application (RUSAGE_THREAD).
    LabRig rig;
    if (!startBenchRig(rig, benchShow(MeterDevices, DeviceHosts, WriteDevices), 5))
        return 1;
    NetLab &lab = rig.lab();
    QProcess *writeSim = rig.simulator(100);
    QString why;

    // The client socket, made inside host 3.
    lab.leave();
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
    if (!takeShowIntoSession(system, MeterDevices))
        return 1;
    waitFor([] { return false; }, 3000);

    // 1. Writes, from a thread at a steady 1000 per second.
    const int writes = int(seconds * 1000);
    // Joining the session writes to the devices for a few seconds (the
    // groups' neutral values, the outputs' presets); the writes begin on
    // quiet devices, so the last values they hold are the OSC writes'.
    int setsBefore = simulatorSets(rig, writeSim);
    for (int quiet = 0; quiet < 60; ++quiet) {
        waitFor([] { return false; }, 1000);
        const int sets = simulatorSets(rig, writeSim);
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
            delivered = simulatorSets(rig, writeSim) - setsBefore;
            return delivered >= writes;
        },
        30000);
    const double deliveredMs = writeClock.nsecsElapsed() / 1e6;
    // The last value written to each output must be what the device holds.
    int right = 0;
    for (int n = std::max(0, writes - WriteDevices * 8); n < writes; ++n) {
        const QString value = rig.ask(100 + n % WriteDevices, QStringLiteral("get"),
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
    long changesWithout = 0;
    long changesWith = 0;
    long messages = 0;
    long packets = 0;
    long changes = 0;
    long messagesBefore = 0;
    long datagramsBefore = 0;
    const CpuRounds cpu = alternatingCpuRounds(
        seconds,
        [&](bool on) {
            for (const char *pattern : patterns)
                request(on ? "/vossa/subscribe" : "/vossa/unsubscribe", pattern);
        },
        [&](bool following, bool done) {
            if (!done) {
                changes = meterChanges;
                messagesBefore = received;
                datagramsBefore = datagrams;
            } else if (!following) {
                changesWithout += meterChanges - changes;
            } else {
                changesWith += meterChanges - changes;
                messages += received - messagesBefore;
                packets += datagrams - datagramsBefore;
            }
        });
    const double measured = cpu.rounds * seconds;
    std::printf(
        "meters: %d devices, %d meters subscribed by the monitoring view; the application receives %.0f "
        "meter changes per second without and %.0f with the OSC subscriber\n",
        MeterDevices, viewMeters, changesWithout / measured, changesWith / measured);
    std::printf("CPU of the application's thread, mean of %d rounds of %.0f s: %.1f %% of one core without a "
                "subscriber, %.1f %% with a subscriber to every meter\n",
        cpu.rounds, seconds, 100 * cpu.without, 100 * cpu.with);
    std::printf(
        "OSC's own share (with minus without, the same meter stream from the devices in both): %.1f %% "
        "of one core (rounds %.1f to %.1f %%; target under 5 %%)\n",
        100 * (cpu.with - cpu.without), 100 * cpu.smallest, 100 * cpu.largest);
    std::printf("the subscriber receives %.0f meter messages per second in %.0f datagrams per second\n",
        messages / measured, packets / measured);
    listening = false;
    receiver.join();
    ::close(client);
    lab.leave();
    return 0;
}
