// Time from process start to the main window's first frame, with an empty
// session. The application starts discovery, so it runs in a private network
// namespace; it needs an X display:
//   scripts/in-private-netns.sh xvfb-run -a build/bench/app/bench_startup [runs]

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

#include "privatenetwork.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QString why;
    if (!PrivateNetwork::check(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    // atoi() gives 0 for text that is no number, and max() raises that and negative counts to 1.
    // The default of 9 is odd, so the median is a true middle value.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    QTextStream out(stdout);

    QList<qint64> firstFrame;
    QList<qint64> wholeRun;
    for (int i = 0; i < runs; ++i) {
        // A new home for each run, removed at the end of the iteration, keeps settings and logs of
        // one run from influencing the next.
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("VOSSA_CARDELA_SCREENSHOT", home.filePath("shot.png"));
        QProcess process;
        process.setProcessEnvironment(env);
        // Epoch time instead of an elapsed timer, because it is subtracted from a stamp that
        // another process wrote.
        const qint64 started = QDateTime::currentMSecsSinceEpoch();
        process.start(QStringLiteral(CARDELA_APP_BINARY), QStringList());
        // The application has to exit by itself within 60 seconds; a timeout, a failed start or a
        // nonzero exit code ends the whole bench.
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            out << "run " << i << " failed: " << process.readAllStandardError() << Qt::endl;
            return 1;
        }
        wholeRun << QDateTime::currentMSecsSinceEpoch() - started;

        QFile log(QDir(home.filePath("data/Vossa/Vossa Cardela"))
                      .filePath("log-" + QDate::currentDate().toString(Qt::ISODate) + ".txt"));
        // If the log cannot be opened, readAll() returns nothing and the missing match below
        // reports it.
        log.open(QIODevice::ReadOnly);
        const auto match = QRegularExpression("first frame at (\\d+)").match(QString::fromLocal8Bit(log.readAll()));
        if (!match.hasMatch()) {
            out << "run " << i << ": no first-frame line in the log" << Qt::endl;
            return 1;
        }
        firstFrame << match.captured(1).toLongLong() - started;
    }

    // The list comes by value, so sorting leaves the caller's order alone. It must not be empty,
    // which runs >= 1 ensures; with an even count the upper middle value is taken, index 2 of 4.
    const auto median = [](QList<qint64> values) {
        std::sort(values.begin(), values.end());
        return values.at(values.size() / 2);
    };
    out << "runs: " << runs << Qt::endl;
    out << "process start to first frame, median: " << median(firstFrame) << " ms (min "
        << *std::min_element(firstFrame.begin(), firstFrame.end()) << ", max "
        << *std::max_element(firstFrame.begin(), firstFrame.end()) << "; target < 1000 ms)" << Qt::endl;
    out << "whole run including shutdown, median: " << median(wholeRun) << " ms" << Qt::endl;
    return 0;
}
