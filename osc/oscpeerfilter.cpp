/*
 * Decides by address whether a peer may be heard. The constructor turns the setting's text, or the
 * bind address when that text has no entries, into a list of subnets, and allows() looks for one
 * that contains the peer. An empty list allows nobody.
 */
#include "oscpeerfilter.h"

#include <QDebug>
#include <QNetworkInterface>
#include <QRegularExpression>

OscPeerFilter::OscPeerFilter(const QHostAddress &bindAddress, const QString &allowedPeers)
{
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    const QStringList entries = allowedPeers.split(separators, Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        QPair<QHostAddress, int> subnet;
        if (entry.contains(QLatin1Char('/'))) {
            subnet = QHostAddress::parseSubnet(entry);
        } else {
            const QHostAddress address(entry);
            // A single host becomes a subnet of full prefix length, so allows() needs only one
            // kind of test.
            if (!address.isNull())
                subnet = { address, address.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32 };
        }
        if (subnet.first.isNull()) {
            qWarning() << "OSC: not an address or subnet in the allowed peers, ignored:" << entry;
            m_rejected.append(entry);
            continue;
        }
        m_subnets.append(subnet);
    }
    // The fallback depends on entries being given, not on their being readable: if all were
    // rejected, the list stays empty and nobody is allowed.
    if (!entries.isEmpty())
        return;
    if (bindAddress == QHostAddress::AnyIPv4 || bindAddress == QHostAddress::Any) {
        // The addresses are taken once, here; one the host gains later needs a new filter.
        const QList<QHostAddress> own = QNetworkInterface::allAddresses();
        for (const QHostAddress &address : own)
            m_subnets.append({ address, address.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32 });
    } else if (bindAddress.isLoopback()) {
        m_subnets.append({ QHostAddress(QHostAddress::LocalHost), 8 });
    } else {
        m_subnets.append({ bindAddress, 32 });
    }
}

bool OscPeerFilter::allows(const QHostAddress &peer) const
{
    // An IPv4 peer may arrive as an IPv4-mapped IPv6 address.
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    const QHostAddress address = isV4 ? QHostAddress(v4) : peer;
    for (const auto &subnet : m_subnets) {
        if (address.isInSubnet(subnet))
            return true;
    }
    return false;
}

QString OscPeerFilter::describe() const
{
    QStringList parts;
    for (const auto &subnet : m_subnets)
        parts.append(QStringLiteral("%1/%2").arg(subnet.first.toString()).arg(subnet.second));
    return parts.join(QLatin1String(", "));
}
