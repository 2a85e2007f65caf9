#pragma once

#include <QHostAddress>
#include <QJsonValue>
#include <QList>
#include <QPair>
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
    // Values the device starts with (and returns to on a restart), applied
    // in order after its identity: a slot path and a value in the slot's
    // units, or {"hex": "..."} for the raw bytes of a blob slot.
    QList<QPair<QString, QJsonValue>> initialSlots;

    // The announce this device sends when a request came in on an interface
    // with the given address. The model text is the name the device reports.
    NddpMessage announce(const QHostAddress &interfaceAddress) const;
};
