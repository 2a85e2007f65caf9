#pragma once

#include <QByteArray>
#include <QString>

// One simulated device of a rig: its handle, model and name, the lab host
// whose simulator serves it (devices of one host share one simulator, and so
// its faults), and more of its entry in the simulator's device list
// (`"slots": {...}, "groups": [...]`, as JSON members).
struct LabDevice
{
    LabDevice(int handle, const QString &model, const QString &name = QString(), int host = 2,
        const QByteArray &more = QByteArray())
        : handle(handle)
        , model(model)
        , name(name)
        , host(host)
        , more(more)
    {
    }

    int handle;
    QString model;
    QString name;
    int host;
    QByteArray more;
};
