#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "machine.h"

// One pairing in progress: the machine, the configuration it had when the
// pairing started, the start time and the progress timer. The delayed steps
// run on it, so deleting it cancels them; the machine is reached through a
// QPointer in case the session drops it meanwhile.
class PairingRun : public QObject
{
    Q_OBJECT

public:
    PairingRun(QObject *parent, Machine *machine, const QJsonObject &snapshot, int generation)
        : QObject(parent)
        , machine(machine)
        , snapshot(snapshot)
        , generation(generation)
    {
        started.start();
    }

    QPointer<Machine> machine;
    const QJsonObject snapshot;
    const int generation;
    QElapsedTimer started;
    // The user settled a difference with the device meanwhile.
    bool resolved = false;
    QTimer progress;
};
