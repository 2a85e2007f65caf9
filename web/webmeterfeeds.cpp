/*
 * Shares one meter subscription among the browsers that follow the same pattern. Each pattern has
 * a feed, which subscribes under a made-up peer whose port is its key in m_feeds. take() and
 * takeBundle() recognise that peer and add the values to the feed's pending text, and send() gives
 * the finished text to each browser holding a lease. Browser leases run out in expireLeases(), and
 * a feed ends with its last lease.
 */
#include "webmeterfeeds.h"

#include <QDebug>

#include <algorithm>

#include "oscpattern.h"
#include "osctiming.h"
#include "webclient.h"
#include "webframe.h"

namespace {

// Feeds' peers: an address no browser can come from.
const QHostAddress FeedAddress(QHostAddress::AnyIPv4);
// Start of a frame; send() compares against its length to tell whether any update followed.
const QByteArray Opening = "{\"u\":[";

} // namespace

WebMeterFeeds::WebMeterFeeds(OscSubscriptions *subscriptions, QObject *parent)
    : QObject(parent)
    , m_subscriptions(subscriptions)
{
    m_clock.start();
    m_send.setSingleShot(true);
    // Fires once the event loop has dealt with what is already waiting, so values that arrive
    // together share a frame.
    m_send.setInterval(0);
    connect(&m_send, &QTimer::timeout, this, &WebMeterFeeds::send);
    // Runs only while there are feeds. Leases are checked once a second, so one may outlast its
    // time by about that much.
    m_leaseTimer.setInterval(1000);
    connect(&m_leaseTimer, &QTimer::timeout, this, &WebMeterFeeds::expireLeases);
}

WebMeterFeeds::~WebMeterFeeds()
{
    clear();
}

bool WebMeterFeeds::isMeterPattern(const QString &pattern)
{
    // Needs at least four elements, the last being the plain word "meter"; a wildcard there is not
    // accepted even if it would match.
    const OscPattern compiled(pattern);
    return OscSubscriptions::canMatch(compiled) && compiled.size() > 3
        && compiled.isLiteral(compiled.size() - 1)
        && compiled.element(compiled.size() - 1) == QLatin1String("meter");
}

// The result points into m_feeds, so it must not be kept across a change of that table.
WebMeterFeeds::Feed *WebMeterFeeds::feedOf(const OscPeer &peer)
{
    if (peer.address != FeedAddress)
        return nullptr;
    auto it = m_feeds.find(peer.port);
    return it == m_feeds.end() ? nullptr : &it.value();
}

OscSubscriptions::Result WebMeterFeeds::subscribe(WebClient *client, const QString &pattern, int seconds)
{
    if (!m_subscriptions)
        return OscSubscriptions::Result::CannotMatch;
    const OscTiming timing;
    // A request for 0 seconds is raised to 1, and one above the maximum is cut to it; the end is
    // kept in milliseconds of m_clock.
    const qint64 expiresAt
        = m_clock.elapsed() + qint64(std::min(std::max(seconds, 1), timing.maxLeaseSeconds)) * 1000;
    // One pass both counts the feeds this client holds and finds the one for the pattern, if it
    // exists.
    int held = 0;
    Feed *feed = nullptr;
    for (auto it = m_feeds.begin(); it != m_feeds.end(); ++it) {
        held += it->leases.contains(client);
        if (it->pattern == pattern)
            feed = &it.value();
    }
    // Comes before the limit, so a browser that already holds MaxPerClient feeds can still renew
    // them.
    if (feed && feed->leases.contains(client)) {
        feed->leases.insert(client, expiresAt);
        return OscSubscriptions::Result::Subscribed;
    }
    if (held >= MaxPerClient) {
        qInfo().noquote() << "Browser remote: meter subscription of" << client->describe() << "to" << pattern
                          << "refused:" << held << "already";
        return OscSubscriptions::Result::TooMany;
    }
    if (!feed) {
        // A port no feed uses (feeds come and go; there are few at once).
        while (m_nextPort == 0 || m_feeds.contains(m_nextPort))
            ++m_nextPort;
        // The port is just a key and is never opened. Counting onward avoids reusing the port of a
        // feed that has just ended.
        const OscPeer peer { FeedAddress, m_nextPort++ };
        // Taken for the longest lease whatever the browser asked for; expireLeases() renews it.
        // The feed is entered only after this succeeds, so a refusal leaves nothing behind.
        const OscSubscriptions::Result result
            = m_subscriptions->subscribe(peer, pattern, timing.maxLeaseSeconds);
        if (result != OscSubscriptions::Result::Subscribed)
            return result;
        feed = &m_feeds[peer.port];
        feed->pattern = pattern;
        feed->peer = peer;
        m_leaseTimer.start();
    }
    feed->leases.insert(client, expiresAt);
    qInfo().noquote() << QStringLiteral("Browser remote: meters %1 for %2 (%3 following)")
                             .arg(pattern, client->describe())
                             .arg(feed->leases.size());
    return OscSubscriptions::Result::Subscribed;
}

bool WebMeterFeeds::unsubscribe(WebClient *client, const QString &pattern)
{
    for (auto it = m_feeds.begin(); it != m_feeds.end(); ++it) {
        if (it->pattern != pattern || !it->leases.remove(client))
            continue;
        if (it->leases.isEmpty())
            end(it.key());
        // Returns at once because end() may have removed the entry the iterator stands on.
        return true;
    }
    return false;
}

void WebMeterFeeds::drop(WebClient *client)
{
    // Leases are keyed by client pointer and send() calls through them, so a client must be
    // dropped before it is deleted. The ports are collected first because end() changes the table
    // being walked.
    QList<quint16> ended;
    for (auto it = m_feeds.begin(); it != m_feeds.end(); ++it) {
        if (it->leases.remove(client) && it->leases.isEmpty())
            ended.append(it.key());
    }
    for (const quint16 port : qAsConst(ended))
        end(port);
}

void WebMeterFeeds::clear()
{
    const QList<quint16> ports = m_feeds.keys();
    for (const quint16 port : ports)
        end(port);
}

void WebMeterFeeds::end(quint16 port)
{
    // The copy keeps peer and pattern for the unsubscribe after the entry is gone. Text still
    // pending is discarded with it.
    const Feed feed = m_feeds.take(port);
    if (m_subscriptions)
        m_subscriptions->unsubscribe(feed.peer, feed.pattern);
    if (m_feeds.isEmpty())
        m_leaseTimer.stop();
}

bool WebMeterFeeds::take(const OscPeer &peer, const OscMessage &message)
{
    Feed *feed = feedOf(peer);
    // A message for a feed that has already ended still counts as taken, so the caller does not
    // treat it as some other peer's. False means that the peer is not a feed at all.
    if (!feed)
        return peer.address == FeedAddress;
    if (feed->pending.isEmpty())
        feed->pending = Opening;
    WebFrame::appendUpdate(feed->pending, message.address.toUtf8(), message.arguments);
    m_send.start();
    return true;
}

bool WebMeterFeeds::takeBundle(const OscPeer &peer, const QByteArray &datagram)
{
    Feed *feed = feedOf(peer);
    if (!feed)
        return peer.address == FeedAddress;
    if (feed->pending.isEmpty())
        feed->pending = Opening;
    // If the datagram is not a bundle, nothing is added and the text stays at its opening, which
    // send() skips.
    WebFrame::appendBundle(feed->pending, datagram);
    m_send.start();
    return true;
}

void WebMeterFeeds::send()
{
    for (auto it = m_feeds.begin(); it != m_feeds.end(); ++it) {
        if (it->pending.size() <= Opening.size())
            continue;
        it->pending += "]}";
        // Once for every browser: the WebSocket takes its text as it is.
        const QString text = QString::fromUtf8(it->pending);
        // Emptied before sending, so the next value starts a new frame with its own opening.
        it->pending.clear();
        // Each client decides for itself whether its backlog lets it take the frame, so a slow
        // browser does not hold up the others.
        for (auto client = it->leases.cbegin(); client != it->leases.cend(); ++client)
            client.key()->sendText(text);
    }
}

void WebMeterFeeds::expireLeases()
{
    const qint64 now = m_clock.elapsed();
    const OscTiming timing;
    QList<quint16> ended;
    for (auto it = m_feeds.begin(); it != m_feeds.end(); ++it) {
        for (auto lease = it->leases.begin(); lease != it->leases.end();) {
            if (lease.value() > now) {
                ++lease;
                continue;
            }
            qInfo().noquote() << "Browser remote: meters" << it->pattern << "for" << lease.key()->describe()
                              << "ended: lease not renewed";
            // erase() returns the next lease, which is why the loop advances only in the branch
            // that keeps one.
            lease = it->leases.erase(lease);
        }
        if (it->leases.isEmpty())
            ended.append(it.key());
        else if (m_subscriptions)
            // Renewed while a browser holds it.
            m_subscriptions->subscribe(it->peer, it->pattern, timing.maxLeaseSeconds);
    }
    for (const quint16 port : qAsConst(ended))
        end(port);
}
