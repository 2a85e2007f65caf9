// A second application instance for the network tests: runs discovery in the
// host it is started in and prints one line per event on stdout.
//   nddp-instance [--offline]   --offline: a set-offline request every round

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

#include "nddp.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bool offline = app.arguments().contains(QStringLiteral("--offline"));

    Nddp nddp;
    const auto say = [](const QString &text) {
        std::printf("%s\n", qPrintable(text));
        std::fflush(stdout);
    };
    QObject::connect(&nddp, &Nddp::conflictDetected, [&] { say(QStringLiteral("conflictDetected")); });
    QObject::connect(&nddp, &Nddp::conflictResolved, [&] { say(QStringLiteral("conflictResolved")); });
    QObject::connect(&nddp, &Nddp::offlineRequestedByOther, [&] { say(QStringLiteral("offlineRequestedByOther")); });
    QObject::connect(&nddp, &Nddp::message, [&](const NddpMessage &msg) {
        say(QStringLiteral("announce 0x%1").arg(msg.handle, 4, 16, QLatin1Char('0')));
    });
    if (offline) {
        QTimer *rounds = new QTimer(&app);
        QObject::connect(rounds, &QTimer::timeout, &nddp, &Nddp::sendOfflineRequest);
        rounds->start(1000);
    }
    nddp.start();
    if (offline)
        nddp.sendOfflineRequest();
    say(QStringLiteral("started"));
    return app.exec();
}
