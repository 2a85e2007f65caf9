#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <functional>

#include "oscmessage.h"
#include "oscpattern.h"
#include "osctiming.h"

class Machine;
class System;

// The remote clients' subscriptions: each peer follows the values whose
// addresses match its patterns until its lease ends. Machine slots that
// match are kept subscribed on the devices too, so changes made on a
// device's front panel arrive. Every change that is not a meter goes out at
// once. Meters go out on each peer's own tick, at most once per meter
// interval: the first change after a quiet interval at once, the latest
// values that came meanwhile together in bundles on the next tick.
class OscSubscriptions : public QObject
{
    Q_OBJECT

public:
    OscSubscriptions(System *system, const OscTiming &timing, QObject *parent = nullptr);
    ~OscSubscriptions() override;

    // Subscriptions a host may hold (whatever its ports), and all hosts
    // together: each costs a walk over the session's values when the set
    // changes, so a client cannot stall the window by piling them up.
    static constexpr int MaxPerHost = 64;
    static constexpr int MaxTotal = 256;

    enum class Result { Subscribed, CannotMatch, TooMany };

    // A pattern is an OSC 1.0 address pattern of this server
    // ("/vossa/machine/{257,771}/out/*/meter"), matched element by element.
    // Subscribing again renews the lease. A pattern that no address of this
    // server could ever match is refused, as is one past the limits.
    Result subscribe(const OscPeer &peer, const QString &pattern, int seconds);
    bool unsubscribe(const OscPeer &peer, const QString &pattern);
    // Ends every subscription (the server stopped).
    void clear();

    // "peer pattern" of every subscription, oldest first.
    QStringList describe() const;
    int count() const { return m_subscriptions.size(); }
    // The values being followed now.
    int watchCount() const { return m_watchList.size(); }

    // Whether some address of this server, now or with other machines in
    // the session, can match the pattern.
    static bool canMatch(const OscPattern &pattern);

signals:
    void notify(const OscPeer &peer, const OscMessage &message);
    // An OSC bundle datagram of meter values (at most OscBundle::MaxSize bytes).
    void notifyBundle(const OscPeer &peer, const QByteArray &datagram);
    void changed();

private:
    struct Subscription
    {
        OscPeer peer;
        QString pattern;
        OscPattern compiled;
        qint64 expiresAtMs;
    };
    // A value being followed, with the peers that follow it; made by rebuild().
    struct Watch
    {
        QString address;
        // Meters only: the address as a bundle holds it, and the latest value.
        QByteArray encodedAddress;
        OscArgument latest;
        bool meter = false;
        QString normPath;
        QVector<int> followers;
    };
    // A peer with subscriptions: its meter tick and the meters waiting for it.
    struct Follower
    {
        OscPeer peer;
        QTimer *tick = nullptr;
        QVector<int> waiting;
        QVector<bool> isWaiting;
        // Lost a subscription since the last rebuild: each value is checked
        // against what it still follows.
        bool stale = false;
    };

    void scheduleRebuild();
    void rebuild();
    QVector<int> followersOf(const QString &address) const;
    // `normPath`: the watch sends the value of that slot as a place along its
    // view's control (an address ending in "/norm").
    // A watch of the address already made only gains the followers (`made` false).
    int addWatch(const QString &address, const QVector<int> &followers, bool meter, const QString &normPath,
        bool *made);
    Follower *newFollower(const OscPeer &peer);
    // A new subscription joins the watches made, instead of all being made again.
    void addToWatches(const Subscription &subscription);
    void watchAll(bool adding);
    void onValueChanged(int watchIndex, const QVariant &value);
    void flushMeters(Follower *follower);
    bool follows(const OscPeer &peer, const QStringList &addressElements) const;
    void watchMachine(Machine *machine, const QList<Subscription> &considered, const QString &kind,
        const QString &key, QStringList *names);
    bool stillFollows(const Follower &follower, const QString &address) const;
    void markStale(const OscPeer &peer);
    void expireLeases();
    void restartLeaseTimer();

    QPointer<System> m_system;
    OscTiming m_timing;
    QList<Subscription> m_subscriptions;
    QElapsedTimer m_clock;
    QTimer m_leaseTimer;
    QTimer m_rebuildTimer;
    QList<QMetaObject::Connection> m_watches;
    QVector<Watch> m_watchList;
    QHash<QString, int> m_watchByAddress;
    // While a new subscription is added: the only one considered.
    const Subscription *m_only = nullptr;
    // Kept across rebuilds, so a peer's meter tick goes on undisturbed.
    QList<Follower *> m_followers;
    // The machines whose line the list's followers have had.
    QSet<int> m_listedMachines;
    bool m_listedOnce = false;
    // Machines given device subscriptions, so they can be taken back.
    QList<QPointer<QObject>> m_subscribedMachines;
};
