#pragma once

#include <QHostAddress>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVector>

#include <lo/lo.h>

// One argument of an OSC message: its type tag and, for i, f, s, T and F,
// its value (int, float as double, text, bool). Other tags carry no value.
struct OscArgument
{
    char type = 0;
    QVariant value;

    static OscArgument integer(int v) { return { 'i', v }; }
    static OscArgument real(double v) { return { 'f', v }; }
    static OscArgument text(const QString &v) { return { 's', v }; }
    static OscArgument boolean(bool v) { return { v ? 'T' : 'F', v }; }
    bool operator==(const OscArgument &other) const { return type == other.type && value == other.value; }
};

// An OSC message as the handler sees it.
struct OscMessage
{
    QString address;
    QVector<OscArgument> arguments;

    QString typeTags() const;
    // "/address ,tags arg arg" for log lines and tests.
    QString toText() const;
    bool operator==(const OscMessage &other) const
    {
        return address == other.address && arguments == other.arguments;
    }

    // What liblo dispatched; the address is taken as UTF-8.
    static OscMessage fromLo(const char *path, const char *types, lo_arg **argv, int argc);
    // One datagram holding one message; false (and why) when liblo refuses it.
    static bool decode(const QByteArray &datagram, OscMessage *message, QString *error);
    // A new liblo message with the arguments (the caller frees it).
    lo_message toLo() const;
    QByteArray encode() const;
};

// The sender of a request, and where replies go.
struct OscPeer
{
    QHostAddress address;
    quint16 port = 0;

    QString toText() const;
    bool operator==(const OscPeer &other) const { return address == other.address && port == other.port; }
    bool operator<(const OscPeer &other) const { return toText() < other.toText(); }
};

Q_DECLARE_METATYPE(OscMessage)
Q_DECLARE_METATYPE(OscPeer)
