#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "editrecorder.h"
#include "oscmessage.h"
#include "oscpeerfilter.h"
#include "osctiming.h"

class Machine;
class OscSubscriptions;
class System;

// Answers the requests of remote-control clients: lists the machines, asks
// and writes machine slots, groups and the system switches, and keeps the
// clients' subscriptions. Knows no socket: requests come in through handle(),
// answers go out through reply(). Writes go through the machines' and
// groups' parameters, exactly as a write from the window.
class OscRequestHandler : public QObject
{
    Q_OBJECT

public:
    // The reasons of /vossa/error.
    static const QString UnknownMachine;
    static const QString UnknownGroup;
    static const QString UnknownPath;
    static const QString WrongType;
    static const QString ReadOnly;
    static const QString NotWritable;
    static const QString OutOfRange;
    static const QString NotInSession;
    static const QString NoAnswer;
    static const QString UnknownPreset;
    static const QString PresetDoesNotFit;
    static const QString TooLong;
    static const QString TooManySubscriptions;
    static const QString UnknownSnapshot;
    static const QString UnknownScope;
    static const QString NotRecalled;

    explicit OscRequestHandler(
        System *system, const OscTiming &timing = OscTiming(), QObject *parent = nullptr);

    // Requests of peers the filter does not allow are dropped without an answer.
    void setPeerFilter(const OscPeerFilter &filter) { m_filter = filter; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // How log lines name the origin of requests ("OSC", "Browser") and a peer
    // (by default its address and port).
    void setOrigin(const QString &origin, const std::function<QString(const OscPeer &)> &peerName = nullptr)
    {
        m_origin = origin;
        m_peerName = peerName;
    }
    bool readOnly() const { return m_readOnly; }
    // Where the journal and the event log say the edits came from.
    EditRecorder::Origin editOrigin() const
    {
        return m_origin == QLatin1String("Browser") ? EditRecorder::Browser : EditRecorder::Osc;
    }
    OscSubscriptions *subscriptions() const { return m_subscriptions; }

    void handle(const OscPeer &peer, const OscMessage &message);

signals:
    void reply(const OscPeer &peer, const OscMessage &message);
    // A bundle of a subscriber's meter values, encoded.
    void replyBundle(const OscPeer &peer, const QByteArray &datagram);

private:
    void listMachines(const OscPeer &peer, const OscMessage &message);
    // "/vossa/machine/<handle>/<path>" or, `byName`, "/vossa/name/<machine name>/<path>";
    // the handle or name and the path may be patterns.
    void machineRequest(
        const OscPeer &peer, const OscMessage &message, const QStringList &elements, bool byName);
    void presetRequest(const OscPeer &peer, const OscMessage &message, const QList<Machine *> &machines,
        const QString &outputText, bool byName);
    void groupRequest(const OscPeer &peer, const OscMessage &message, const QStringList &elements);
    void replyRequest(const OscPeer &peer, const OscMessage &message);
    void systemRequest(const OscPeer &peer, const OscMessage &message, const QString &name);
    void subscribeRequest(const OscPeer &peer, const OscMessage &message, bool subscribe);
    // "/vossa/snapshot/list" and "/vossa/snapshot/recall s name [s scope]" (oscsnapshots.cpp).
    void snapshotRequest(const OscPeer &peer, const OscMessage &message, const QString &name);
    void error(const OscPeer &peer, const QString &address, const QString &reason);
    void answer(const OscPeer &peer, const QString &address, const QVariant &value);
    // A write may go ahead: the server is not read-only (else the error goes out).
    bool mayWrite(const OscPeer &peer, const QString &address);
    void logWrite(const OscPeer &peer, const QString &address, const QVariant &value) const;

    QPointer<System> m_system;
    OscSubscriptions *m_subscriptions;
    OscPeerFilter m_filter;
    OscTiming m_timing;
    bool m_readOnly = false;
    QString m_origin = QStringLiteral("OSC");
    std::function<QString(const OscPeer &)> m_peerName;
    QString peerText(const OscPeer &peer) const { return m_peerName ? m_peerName(peer) : peer.toText(); }
    // Peers that asked to hear back each value they write, as it will be stored.
    static constexpr int MaxConfirmingPeers = 32;
    QList<OscPeer> m_confirming;
};
