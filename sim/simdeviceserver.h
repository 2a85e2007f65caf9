#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QSet>
#include <QTcpServer>
#include <QTimer>

#include <memory>
#include <vector>

#include "comconstants.h"
#include "simdevice.h"
#include "simslotstore.h"

class SimConnection;

// The TCP side of the simulated devices. One listener serves every device of
// the process: each message is routed by its destination handle, so devices
// sharing one address (the default) each answer for themselves. Faults are
// named modes switched by the control commands.
class SimDeviceServer : public QObject
{
    Q_OBJECT
public:
    enum Counter {
        Connection,
        Get,
        Set,
        Subscribe,
        Cancel,
        HeartbeatIn,
        Unrouted,
        Unknown,
        BadFrame,
        CounterCount
    };

    SimDeviceServer(
        const QList<SimDevice> &devices, quint16 port = ComConstants::devicePort, QObject *parent = nullptr);
    ~SimDeviceServer() override;

    bool listen();
    SimSlotStore *store(quint16 handle) const;
    int connectionCount() const { return m_connections.size(); }

    // Stores a value and reports it to the subscribers of every connection.
    void storeValue(SimSlotStore *store, const SlotDef &slot, const SlotValue &value);
    // Changes a value as from the device's front panel; false if unknown.
    bool setPanelValue(quint16 handle, const QString &path, const QString &text);
    // Stores raw bytes in a blob slot and reports them; false if unknown or not a blob.
    bool setBlob(quint16 handle, const QString &path, const QByteArray &bytes);
    // Places group n (1-12) and sets its member inputs (numbers from 1) in
    // the "overlays" record; false if the handle, number or an input is unknown.
    bool setGroup(quint16 handle, int n, int x, int y, const QList<int> &inputs);
    // The stored value of a slot as text (see SimSlotStore::describe); empty if unknown.
    QString slotText(quint16 handle, const QString &path) const;
    // How many connections are subscribed to the slot; -1 for an unknown handle or slot.
    int subscriberCount(quint16 handle, const QString &path) const;
    // A pinned slot keeps its value: the device takes no write to it and
    // reports the value it keeps (a setting the device refuses to change).
    // A null text pins the value the slot holds.
    bool pin(quint16 handle, const QString &path, const QString &text);
    bool unpin(quint16 handle, const QString &path);
    bool isPinned(SimSlotStore *store, quint32 address) const;

    // Fault modes.
    bool isMuted() const { return m_muted; }
    void setMuted(bool muted) { m_muted = muted; }
    bool echoesHeartbeats() const { return m_echo; }
    void setEcho(bool echo) { m_echo = echo; }
    void setBeat(int intervalMs);
    // Everything sent on the connections leaves lagMs late, in order.
    int lag() const { return m_lagMs; }
    void setLag(int lagMs) { m_lagMs = lagMs; }
    void dropAll();
    void setRefusing(bool refusing);
    // Drops everything and listens again after downMs; a firmware
    // installation keeps the stored values.
    void restart(int downMs, bool resetValues = true);
    void sendMalformed(const QString &kind, int count);
    bool sendSplit(quint16 handle, const QString &path);
    bool sendPair(quint16 handle, const QString &first, const QString &second);
    // Hostile peers: a report of the slot as the device `handle` holds it,
    // sent under the handle `asHandle` (as if from another device); random
    // bytes, or value reports of every meter in batches, as fast as each
    // connection takes them for `ms`.
    bool sendSpoofed(quint16 handle, quint16 asHandle, const QString &path);
    void streamGarbage(int ms);
    void flood(int ms);

    void count(Counter counter) { ++m_counters[counter]; }
    // Values reported on the connections (a batch's records each), counted
    // as they are handed to a socket: what a reader's count can be held to.
    void countValues(int values) { m_valuesSent += quint64(values); }
    QString statsText() const;
    // Reference counts of the animated slots someone subscribed to.
    void watchAnimated(SimSlotStore *store, quint32 address, int delta);

private:
    void onNewConnection();
    void onConnectionClosed(SimConnection *connection);
    void animate();

    const quint16 m_port;
    QTcpServer m_server;
    std::vector<std::unique_ptr<SimSlotStore>> m_stores;
    QHash<quint16, SimSlotStore *> m_byHandle;
    QHash<SimSlotStore *, QHash<quint32, int>> m_animated;
    QHash<SimSlotStore *, QSet<quint32>> m_pinned;
    QList<SimConnection *> m_connections;
    QTimer m_animationTimer;
    QRandomGenerator m_random;
    bool m_muted = false;
    bool m_echo = true;
    bool m_refusing = false;
    int m_beatMs = 0;
    int m_lagMs = 0;
    int m_counters[CounterCount] = {};
    quint64 m_valuesSent = 0;
};
