#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

#include "oscmessage.h"
#include "osctiming.h"

class System;

// The remote clients' subscriptions: each peer follows the values whose
// addresses match its patterns until its lease ends. Machine slots that
// match are kept subscribed on the devices too, so changes made on a
// device's front panel arrive. Meters go out at most once per meter
// interval per address; every other change goes out at once.
class OscSubscriptions : public QObject
{
    Q_OBJECT

public:
    OscSubscriptions(System *system, const OscTiming &timing, QObject *parent = nullptr);
    ~OscSubscriptions() override;

    // A pattern is an address of this server in which "*" may stand for a
    // whole path element ("/vossa/machine/*/out/3/meter"). Subscribing again
    // renews the lease. False for a pattern that can match nothing.
    bool subscribe(const OscPeer &peer, const QString &pattern, int seconds);
    bool unsubscribe(const OscPeer &peer, const QString &pattern);
    // Ends every subscription (the server stopped).
    void clear();

    // "peer pattern" of every subscription, oldest first.
    QStringList describe() const;
    int count() const { return m_subscriptions.size(); }
    // The values being followed now.
    int watchCount() const { return m_valueWatches; }

    static bool isValidPattern(const QString &pattern);
    static bool matches(const QStringList &patternElements, const QStringList &addressElements);

signals:
    void notify(const OscPeer &peer, const OscMessage &message);
    void changed();

private:
    struct Subscription
    {
        OscPeer peer;
        QString pattern;
        QStringList elements;
        qint64 expiresAtMs;
    };

    void scheduleRebuild();
    void rebuild();
    void onValueChanged(const QString &address, const QVariant &value);
    void flushMeters();
    void expireLeases();
    void restartLeaseTimer();

    QPointer<System> m_system;
    OscTiming m_timing;
    QList<Subscription> m_subscriptions;
    QElapsedTimer m_clock;
    QTimer m_leaseTimer;
    QTimer m_meterTimer;
    QTimer m_rebuildTimer;
    QList<QMetaObject::Connection> m_watches;
    int m_valueWatches = 0;
    // Machines given device subscriptions, so they can be taken back.
    QList<QPointer<QObject>> m_subscribedMachines;
    // Meter values waiting for the next interval, by peer and address.
    QHash<QString, QPair<OscPeer, OscMessage>> m_pendingMeters;
    // When each peer and address last had a meter value.
    QHash<QString, qint64> m_meterSentAtMs;
};
