// The browser remote under load, over the net lab. The application's model
// and its web server run on host 1, the simulated devices on hosts 2, 4 and
// 5, and 20 browsers' WebSockets on hosts 3, 6 and 7 (this program again, in
// its --clients mode, one process a host: a browser host may hold only a
// few connections).
// 1. Meters: 64 devices in the session, in the monitoring view, so the
//    devices stream every meter to the application with or without a
//    browser. Rounds alternate between the browsers following no meter and
//    every browser following every input and output meter; prints the CPU
//    of the application's thread in both and the browser remote's own share,
//    the difference (target: under 5 % of one core), and what the browsers
//    receive.
// 2. A gain move: one more browser (on host 3) writes a gain of device 100
//    while the 20 browsers follow every meter, in the tuning view (the
//    monitoring view refuses writes; the browsers' subscriptions keep the
//    meters coming); the time until the simulator has counted the set frame,
//    for 20 moves, against the connection's pacing floor (one message per
//    2 ms): the target is the floor plus 20 ms. The time includes asking the
//    simulator over its standard input, so it is an upper bound.
// No thresholds; figures are noisy on a shared machine.
//   scripts/in-private-netns.sh build/bench/web/bench_web [seconds]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QWebSocket>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

#include "benchlab.h"
#include "comconstants.h"
#include "machine.h"
#include "netlab.h"
#include "oscpeerfilter.h"
#include "system.h"
#include "webpairing.h"
#include "webserver.h"
#include "workspaceview.h"

namespace {

constexpr int MeterDevices = 64;
constexpr int Browsers = 20;
constexpr quint16 WebPort = 9280;
const int BrowserHosts[] = { 3, 6, 7 };
const int DeviceHosts[] = { 2, 4, 5 };

QString request(const QString &address, const QJsonArray &values = {})
{
    return QString::fromUtf8(
        QJsonDocument(QJsonObject { { QStringLiteral("a"), address }, { QStringLiteral("v"), values } })
            .toJson(QJsonDocument::Compact));
}

// --clients <ws url> <token,token,...>: the browsers of one host. Commands
// on standard input: "sub", "unsub" (every meter), "count".
int clients(const QString &url, const QStringList &tokens)
{
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    long messages = 0;
    long updates = 0;
    for (const QString &token : tokens) {
        sockets.push_back(std::make_unique<QWebSocket>());
        QWebSocket *socket = sockets.back().get();
        QObject::connect(socket, &QWebSocket::textMessageReceived, [&](const QString &text) {
            ++messages;
            updates += QJsonDocument::fromJson(text.toUtf8())
                           .object()
                           .value(QStringLiteral("u"))
                           .toArray()
                           .size();
        });
        QNetworkRequest connection { QUrl(url) };
        connection.setRawHeader("Cookie", "cardela_token=" + token.toLatin1());
        socket->open(connection);
    }
    static const char *const patterns[] = { "/vossa/machine/*/in/*/meter", "/vossa/machine/*/out/*/meter" };
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64] = {};
        const ssize_t size = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (size <= 0) {
            QCoreApplication::quit();
            return;
        }
        const QByteArray command = QByteArray(line, int(size)).trimmed();
        if (command == "count") {
            int open = 0;
            for (const auto &socket : sockets)
                open += socket->state() == QAbstractSocket::ConnectedState;
            std::printf("clients: open=%d messages=%ld updates=%ld\n", open, messages, updates);
            std::fflush(stdout);
            return;
        }
        for (const auto &socket : sockets) {
            for (const char *pattern : patterns) {
                socket->sendTextMessage(command == "sub"
                        ? request(QStringLiteral("/vossa/subscribe"), { QLatin1String(pattern), 3600 })
                        : request(QStringLiteral("/vossa/unsubscribe"), { QLatin1String(pattern) }));
            }
        }
        std::printf("clients: done %s\n", command.constData());
        std::fflush(stdout);
    });
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && QLatin1String(argv[1]) == QLatin1String("--clients"))
        return clients(QString::fromLatin1(argv[2]), QString::fromLatin1(argv[3]).split(QLatin1Char(',')));
    quietLog();
    const double seconds = argc > 1 ? std::max(1.0, atof(argv[1])) : 5.0;

    LabRig rig;
    if (!startBenchRig(rig, benchShow(MeterDevices, DeviceHosts), 7))
        return 1;
    NetLab &lab = rig.lab();
    QProcess *firstSim = rig.simulator(100);
    QString why;

    System system(nullptr, ComClientTiming(), 100);
    WebPairing pairing;
    WebServer server(&system, &pairing);
    server.setPeerFilter(OscPeerFilter(lab.hostAddress(1), QStringLiteral("10.77.0.0/24")));
    if (!server.start(lab.hostAddress(1), WebPort, &why)) {
        std::fprintf(stderr, "no web server: %s\n", qPrintable(why));
        return 1;
    }
    if (!takeShowIntoSession(system, MeterDevices))
        return 1;
    system.actionSetWorkspaceViewId(WorkspaceView::MonitoringView);
    waitFor([] { return false; }, 3000);

    // The browsers, paired as the page pairs.
    const auto pairOne = [&](const QString &name) {
        const QString id = pairing.request(name, name);
        return QString::fromLatin1(pairing.confirm(id, pairing.pendingPin()));
    };
    const QString url = QStringLiteral("ws://%1:%2/ws").arg(lab.hostAddress(1).toString()).arg(WebPort);
    std::vector<QProcess *> browserHosts;
    for (int h = 0; h < 3; ++h) {
        QStringList tokens;
        for (int b = h; b < Browsers; b += 3)
            tokens.append(pairOne(QStringLiteral("B%1").arg(b)));
        browserHosts.push_back(lab.start(BrowserHosts[h], QCoreApplication::applicationFilePath(),
            { QStringLiteral("--clients"), url, tokens.join(QLatin1Char(',')) }));
    }
    if (!waitFor([&] { return server.clientCount() == Browsers; }, 30000)) {
        std::fprintf(stderr, "only %d browsers connected\n", server.clientCount());
        return 1;
    }
    const auto tell = [&](const char *command) {
        for (QProcess *p : browserHosts)
            p->write(QByteArray(command) + '\n');
        waitFor([] { return false; }, 300);
    };
    const auto received = [&](long *updates) {
        static const QRegularExpression line(
            QStringLiteral("clients: open=(\\d+) messages=(\\d+) updates=(\\d+)"));
        long total = 0;
        *updates = 0;
        for (QProcess *p : browserHosts) {
            const int before = lab.output(p).count("clients: open=");
            p->write("count\n");
            waitFor([&] { return lab.output(p).count("clients: open=") > before; }, 5000);
            QRegularExpressionMatchIterator it = line.globalMatch(QString::fromUtf8(lab.output(p)));
            QRegularExpressionMatch last;
            while (it.hasNext())
                last = it.next();
            total += last.captured(2).toLong();
            *updates += last.captured(3).toLong();
        }
        return total;
    };

    // 1. Meters.
    long messages = 0;
    long updates = 0;
    long messagesBefore = 0;
    long updatesBefore = 0;
    const CpuRounds cpu = alternatingCpuRounds(
        seconds, [&](bool on) { tell(on ? "sub" : "unsub"); },
        [&](bool following, bool done) {
            if (!following)
                return;
            long updatesNow = 0;
            const long messagesNow = received(&updatesNow);
            if (done) {
                messages += messagesNow - messagesBefore;
                updates += updatesNow - updatesBefore;
            }
            messagesBefore = messagesNow;
            updatesBefore = updatesNow;
        });
    const double measured = cpu.rounds * seconds;
    std::printf("meters: %d devices in the monitoring view, %d browsers connected\n", MeterDevices, Browsers);
    std::printf("CPU of the application's thread, mean of %d rounds of %.0f s: %.1f %% of one core with the "
                "browsers following no meter, %.1f %% with every browser following every meter\n",
        cpu.rounds, seconds, 100 * cpu.without, 100 * cpu.with);
    std::printf(
        "the browser remote's own share (with minus without): %.1f %% of one core (rounds %.1f to %.1f "
        "%%; target under 5 %%)\n",
        100 * (cpu.with - cpu.without), 100 * cpu.smallest, 100 * cpu.largest);
    std::printf("each browser receives %.1f WebSocket messages per second holding %.0f meter values\n",
        messages / measured / Browsers, updates / measured / Browsers);

    // 2. A gain move from one more browser, to device 100.
    system.actionSetWorkspaceViewId(WorkspaceView::TuningView);
    tell("sub");
    waitFor([] { return false; }, 1000);
    if (!lab.enter(3))
        return 1;
    QWebSocket mover;
    QNetworkRequest connection { QUrl(url) };
    connection.setRawHeader("Cookie", "cardela_token=" + pairOne(QStringLiteral("Mover")).toLatin1());
    mover.open(connection);
    lab.leave();
    if (!lab.enter(1))
        return 1;
    if (!waitFor([&] { return mover.state() == QAbstractSocket::ConnectedState; }, 10000)) {
        std::fprintf(stderr, "the moving browser did not connect\n");
        return 1;
    }
    std::vector<double> delays;
    for (int move = 0; move < 20; ++move) {
        const int before = simulatorSets(rig, firstSim);
        QElapsedTimer clock;
        clock.start();
        mover.sendTextMessage(
            request(QStringLiteral("/vossa/machine/100/out/1/gain/norm"), { 0.3 + move * 0.02 }));
        mover.flush();
        if (!waitFor([&] { return simulatorSets(rig, firstSim) > before; }, 5000)) {
            std::fprintf(stderr, "a gain move did not reach the device\n");
            return 1;
        }
        delays.push_back(clock.nsecsElapsed() / 1e6);
        waitFor([] { return false; }, 100);
    }
    std::sort(delays.begin(), delays.end());
    std::printf("a gain move from a browser reaches the device in %.1f ms (median of 20), %.1f ms at most; "
                "pacing floor %d ms, target under %d ms\n",
        delays.at(delays.size() / 2), delays.back(), ComConstants::drainIntervalMs,
        ComConstants::drainIntervalMs + 20);
    for (QProcess *p : browserHosts)
        p->closeWriteChannel();
    lab.leave();
    return 0;
}
