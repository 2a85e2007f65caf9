#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "simdevice.h"

// The devices one simulator process plays, from its options or a JSON file:
//   {"devices": [{"model": "ArcoL", "handle": "0x1234", "name": "Stage left",
//                 "firmware": 259, "count": 2, "address": "10.77.0.20"}]}
// (a plain array of device objects is read too). With a count, handles,
// addresses and name numbers go up by one per device. A device may start
// with stored values and groups:
//   "slots": {"in/1/gain": -6, "overlays": {"hex": "00ff..."}},
//   "groups": [{"group": 5, "position": [65535, 65535], "inputs": [1],
//               "name": "Drums", "values": {"gain": -3}}]
// ("groups" builds the "overlays" record, the names and the member inputs'
// group slots; a missing position is the one a device never stored).
class SimDeviceSet
{
public:
    // Accepts model names and the names devices report ("SkuaL" for "ArcoL").
    static QString canonicalModel(const QString &text);
    // Decimal or 0x-prefixed hexadecimal, 0-65535.
    static bool parseNumber(const QString &text, quint16 *value);
    // `count` devices starting from `first`.
    static QList<SimDevice> expand(const SimDevice &first, int count);
    static bool fromJson(const QByteArray &json, QList<SimDevice> *devices, QString *error);
};
