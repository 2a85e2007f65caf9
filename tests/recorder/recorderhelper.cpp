// Records two virtual machines quickly into the database named on the
// command line and reports every commit on standard output, until killed:
// the test kills it and reads back what was committed.

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

#include "comclient.h"
#include "showrecorder.h"
#include "system.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: recorderhelper <database>\n");
        return 2;
    }
    System system(nullptr, ComClientTiming(), 200);
    system.actionAddVirtualMachine();
    system.actionAddVirtualMachine();
    RecorderTiming timing;
    timing.sampleIntervalMs = 10;
    timing.commitIntervalMs = 100;
    ShowRecorder recorder(&system, QString::fromLocal8Bit(argv[1]), 30, timing);
    qint64 total = 0;
    QObject::connect(&recorder, &ShowRecorder::written, [&total](int samples, int) {
        total += samples;
        std::printf("committed %lld\n", static_cast<long long>(total));
        std::fflush(stdout);
    });
    if (!recorder.start())
        return 1;
    return app.exec();
}
