#pragma once

#include <QByteArray>
#include <QVector>

#include "oscmessage.h"

// The JSON of the updates that go to browsers, written by hand: a browser
// following every meter gets thousands of values a second, and one frame of
// meters goes to many browsers. An update is [address, [values]].
namespace WebFrame {

void appendText(QByteArray &out, const QByteArray &utf8);
void appendArgument(QByteArray &out, const OscArgument &argument);
// A meter to a tenth of a dB, as the page shows it: short to write and to send.
void appendMeter(QByteArray &out, float value);
// One update, after a comma unless `out` ends with the opening bracket of the list.
void appendUpdate(QByteArray &out, const QByteArray &address, const QVector<OscArgument> &arguments);
void appendMeterUpdate(QByteArray &out, const QByteArray &address, float value);
// The updates of an OSC bundle as the subscriptions encode meters (each
// message an address and one float), without building messages; any other
// bundle is decoded whole. False when it is not a bundle.
bool appendBundle(QByteArray &out, const QByteArray &datagram);

} // namespace WebFrame
