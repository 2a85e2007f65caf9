#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMetaType>
#include <QString>

// A device announce ("$DDPIAH"), decoded. Fields that lie beyond the end of the
// datagram read as zero (numbers) or as the characters present (texts).
struct NddpMessage
{
    enum class Kind { Ignored, Announce, DiscoveryRequest, OfflineRequest };

    quint8 byte7 = 0;
    quint8 byte8 = 0;
    QHostAddress ipAddress;
    QHostAddress secondAddress;
    quint16 handle = 0;
    QString oemName;
    QString text2;
    QString text3;
    QString model;
    quint16 word1 = 0;
    quint16 word2 = 0;
    quint16 word3 = 0;
    quint16 word4 = 0;
    quint16 word5 = 0;
    quint16 word6 = 0;
    quint16 word7 = 0;

    quint16 firmwareVersion() const { return word2; }

    /// What a received datagram asks for; too short or unknown ones are Ignored.
    static Kind kindOf(const QByteArray &datagram);
    /// Decodes an announce of any length (no length check: see kindOf) and
    /// translates the model text into a model name.
    static NddpMessage fromAnnounce(const QByteArray &datagram);
    /// The model name for a device's model text: its first word, taken as is
    /// when it is a model name, translated when it is a name reported by
    /// devices, empty otherwise.
    static QString modelName(const QString &modelText);
    /// The name a device of the given model reports, or empty for an unknown model.
    static QString reportedModelName(const QString &model);

    /// Encodes the record as a device would announce itself, with `model`
    /// written as the model text. Texts are cut to 255 Latin-1 characters.
    QByteArray toAnnounce() const;

    static QByteArray discoveryRequest();
    static QByteArray offlineRequest();
};

Q_DECLARE_METATYPE(NddpMessage)
