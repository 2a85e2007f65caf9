#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include "oscmessage.h"

// An OSC bundle for immediate delivery, filled with messages of one
// argument as they come: the meter values a subscriber receives together.
// Addresses are encoded once by the caller, so adding a value builds no
// text. A bundle stays within one Ethernet frame's UDP payload, so no
// datagram of it is fragmented on the way.
class OscBundle
{
public:
    static constexpr int MaxSize = 1472;

    OscBundle();

    // The address as it stands in a message: UTF-8, ended and padded with NULs.
    static QByteArray encodeAddress(const QString &address);
    // Adds the message; false (the bundle unchanged) when it would make the
    // bundle larger than MaxSize, unless the bundle is empty.
    bool add(const QByteArray &encodedAddress, const OscArgument &argument);
    int count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    const QByteArray &datagram() const { return m_data; }
    void clear();

    // The messages of a datagram: one message, or the messages of a bundle
    // (nested ones too) in their order. False (and why) for anything malformed.
    static bool decode(const QByteArray &datagram, QVector<OscMessage> *messages, QString *error);

private:
    QByteArray m_data;
    int m_count = 0;
};
