// How long discovery takes to hear a network of N simulated devices (one
// simulator process on host 2, discovery on host 1), and how many announces
// arrive per round. Prints figures; no pass/fail.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QTimer>

#include <cstdio>

#include "nddp.h"
#include "netlab.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int devices = argc > 1 ? QByteArray(argv[1]).toInt() : 200;
    NetLab lab;
    QString why;
    if (lab.setUp(2, &why) != NetLab::SetUp::Ready) {
        std::fprintf(stderr, "bench_discovery: %s\n", qPrintable(why));
        return 2;
    }
    lab.start(2, QStringLiteral(DEVSIM_PROGRAM),
              { "--model", "ArcoS", "--handle", "1", "--count", QString::number(devices) });
    if (!lab.enter(1))
        return 2;

    Nddp nddp;
    QSet<quint16> seen;
    // As the dispatcher does: a handle heard once is expected, and no longer
    // counts against the sender's allowance of new handles a second.
    nddp.setExpectedCheck([&seen](quint16 handle) { return seen.contains(handle); });
    int announces = 0;
    QElapsedTimer clock;
    qint64 allSeenAt = -1;
    QObject::connect(&nddp, &Nddp::message, [&](const NddpMessage &msg) {
        ++announces;
        seen.insert(msg.handle);
        if (allSeenAt < 0 && seen.size() == devices)
            allSeenAt = clock.elapsed();
    });
    // The simulator may still be joining the group: give it one round.
    QTimer::singleShot(1500, [&] {
        clock.start();
        nddp.start();
    });
    QTimer::singleShot(1500 + 5000, &app, &QCoreApplication::quit);
    app.exec();

    std::printf("devices: %d\n", devices);
    std::printf("all heard after: %lld ms\n", static_cast<long long>(allSeenAt));
    std::printf("distinct handles heard: %d\n", int(seen.size()));
    std::printf("announces in 5 rounds: %d (%.1f per device per round)\n", announces,
                devices ? announces / 5.0 / devices : 0.0);
    return allSeenAt >= 0 ? 0 : 1;
}
