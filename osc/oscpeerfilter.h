#pragma once

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

// Which hosts may talk to the server: the addresses and subnets of
// "osc_allowed_peers" (separated by commas or spaces, "10.0.0.7" or
// "10.0.0.0/24"); when that is empty, only the bind address's own host (the
// machine's own addresses when it binds every interface).
class OscPeerFilter
{
public:
    OscPeerFilter() = default;
    // Entries that are neither an address nor a subnet are logged and left out.
    OscPeerFilter(const QHostAddress &bindAddress, const QString &allowedPeers);

    bool allows(const QHostAddress &peer) const;
    // What it allows, as "10.0.0.7/32, 10.0.1.0/24" (empty: nobody).
    QString describe() const;
    // The entries that could not be read.
    const QStringList &rejected() const { return m_rejected; }

private:
    QList<QPair<QHostAddress, int>> m_subnets;
    QStringList m_rejected;
};
