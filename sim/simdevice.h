#pragma once

#include <QHostAddress>
#include <QString>

#include "nddpmessage.h"

// One simulated device: who it is and what it announces.
struct SimDevice
{
    QString model; // the application's model name, e.g. "ArcoL"
    quint16 handle = 1;
    QString name;
    quint16 firmware = 0x0100;
    QHostAddress address; // announced address; null: the interface's own

    // The announce this device sends when a request came in on an interface
    // with the given address. The model text is the name the device reports.
    NddpMessage announce(const QHostAddress &interfaceAddress) const;
};
