#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include "webtiming.h"

class QSettings;

// Which browsers may use the remote. A browser asks to join; the window
// shows a short PIN; the browser sends it back and receives a token it keeps
// (a cookie). Only a hash of each token is kept, in the settings store, with
// the client's name, so tokens can be revoked one by one.
class WebPairing : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *TokensKey = "web_tokens";
    static constexpr int MaxPending = 4;
    static constexpr int MaxAttempts = 3;
    static constexpr int MaxTokens = 32;
    static constexpr int MaxClientName = 40;

    explicit WebPairing(const WebTiming &timing = WebTiming(), QObject *parent = nullptr);

    // The tokens paired earlier, from the settings store.
    void load(const QSettings &settings);

    // A new request from a browser at `address`: its id, which the browser
    // sends with the PIN. A newer request from the same address replaces the
    // older one; past MaxPending, the oldest goes.
    QString request(const QString &address, const QString &clientName);
    // The token for the right PIN of a pending request (stored as its hash);
    // empty otherwise. The request ends on success, on the last wrong attempt
    // and when its PIN expires.
    QByteArray confirm(const QString &requestId, const QString &pin, QString *clientName = nullptr);

    // The client a token was given to, or empty when it is not (or no longer) paired.
    QString clientOf(const QByteArray &token) const;
    bool isPaired(const QByteArray &token) const { return !clientOf(token).isEmpty(); }

    // "name (paired yyyy-MM-dd hh:mm)" of every paired client, oldest first.
    QStringList clients() const;
    // Revokes the n-th of clients(); false for no such one.
    bool revoke(int index);
    void revokeAll();

    // The PIN the window shows now (the newest pending request), and for whom.
    QString pendingPin() const;
    QString pendingClient() const;
    void cancelPending();
    // Refuses the request whose PIN is shown; the next newest, if any, is shown then.
    void refuseShown();

signals:
    void pendingChanged();
    void clientsChanged();
    // A token was revoked: browsers using it are to be cut off.
    void revoked();

private:
    struct Pending
    {
        QString id;
        QString pin;
        QString address;
        QString clientName;
        qint64 expiresAtMs = 0;
        int attempts = 0;
    };
    struct Paired
    {
        QByteArray hash;
        QString clientName;
        QDateTime paired;
    };
    static QByteArray hashOf(const QByteArray &token);
    void expire();
    void store();

    WebTiming m_timing;
    QList<Pending> m_pending;
    QList<Paired> m_paired;
    QTimer m_expiry;
};
