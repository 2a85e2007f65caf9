#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "oscmessage.h"
#include "oscsubscriptions.h"

class WebClient;

// Browsers' meter subscriptions, shared: every browser that follows the same
// meter pattern gets the same frames. Each pattern is one subscription of
// the remote control's (under a peer of its own that no socket has), so its
// meters are watched, subscribed on the devices and bundled once per meter
// interval whatever the number of browsers; the bundles of one interval
// become one JSON message, written once and sent as it is to each browser.
// Leases are each browser's own; the shared subscription lasts while one
// holds it.
class WebMeterFeeds : public QObject
{
    Q_OBJECT

public:
    // Meter patterns a browser may hold at once.
    static constexpr int MaxPerClient = 16;

    explicit WebMeterFeeds(OscSubscriptions *subscriptions, QObject *parent = nullptr);
    ~WebMeterFeeds() override;

    // A pattern some address of the server can match and that only meters can match (its last element is
    // "meter").
    static bool isMeterPattern(const QString &pattern);

    OscSubscriptions::Result subscribe(WebClient *client, const QString &pattern, int seconds);
    bool unsubscribe(WebClient *client, const QString &pattern);
    // Ends what the browser held (it left).
    void drop(WebClient *client);
    // Forgets every feed (the server stopped and ended the subscriptions).
    void clear();
    int feedCount() const { return m_feeds.size(); }

    // What the subscriptions send to a feed's peer; false for a peer that is not a feed's.
    bool take(const OscPeer &peer, const OscMessage &message);
    bool takeBundle(const OscPeer &peer, const QByteArray &datagram);

private:
    struct Feed
    {
        QString pattern;
        OscPeer peer;
        // The browsers following it, with the end of each one's lease.
        QHash<WebClient *, qint64> leases;
        // The updates since the last message, as the list of a {"u": [...]} object.
        QByteArray pending;
    };
    Feed *feedOf(const OscPeer &peer);
    void end(quint16 port);
    void send();
    void expireLeases();

    QPointer<OscSubscriptions> m_subscriptions;
    // By the port of their peer.
    QHash<quint16, Feed> m_feeds;
    quint16 m_nextPort = 1;
    QElapsedTimer m_clock;
    // The bundles of one meter interval arrive one after another: sent together once they are all in.
    QTimer m_send;
    QTimer m_leaseTimer;
};
