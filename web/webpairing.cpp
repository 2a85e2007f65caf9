/*
 * Decides which browsers may use the remote. request() queues a pending entry with a random id and
 * a six-digit PIN; confirm() trades the right pair of them for a random token and records its
 * SHA-256 hash with the client's name; clientOf() hashes a presented token and looks for that
 * hash. Pending entries live in memory only, while paired ones are written to the settings by
 * store() and read back by load(). Both lists run from oldest to newest, which decides what is
 * evicted and what the window shows.
 */
#include "webpairing.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QRandomGenerator>
#include <QSettings>

#include "settingsstore.h"

namespace {

// Two hex digits come out for each byte, so 16 bytes give a 32-character id and 32 bytes a
// 64-character token.
QByteArray randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        raw[i] = char(QRandomGenerator::system()->bounded(256));
    return raw.toHex();
}

// Compares without stopping at the first difference.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Gathers the differing bits of every byte pair, so it ends at 0 only if all pairs were equal,
    // wherever a difference lies.
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

// Filters first, then collapses spaces, then cuts: "Tab<1>  A" becomes "Tab1 A". The result must
// not be empty, because clientOf() returns the name and isPaired() takes an empty one to mean not
// paired.
QString cleanName(const QString &name)
{
    QString clean;
    for (const QChar c : name) {
        if (c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('.')
            || c == QLatin1Char('_'))
            clean.append(c);
    }
    clean = clean.simplified().left(WebPairing::MaxClientName);
    return clean.isEmpty() ? QStringLiteral("Browser") : clean;
}

} // namespace

WebPairing::WebPairing(const WebTiming &timing, QObject *parent)
    : QObject(parent)
    , m_timing(timing)
{
    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, &WebPairing::expire);
}

void WebPairing::load(const QSettings &settings)
{
    m_paired.clear();
    const QVariantList list = settings.value(QLatin1String(TokensKey)).toList();
    for (const QVariant &entry : list) {
        const QVariantMap map = entry.toMap();
        Paired paired { QByteArray::fromHex(map.value(QStringLiteral("hash")).toByteArray()),
            cleanName(map.value(QStringLiteral("client")).toString()),
            map.value(QStringLiteral("paired")).toDateTime() };
        // 32 bytes is the length of a SHA-256 hash; any other length could never match in
        // clientOf(). Entries past MaxTokens are left out here as well.
        if (paired.hash.size() == 32 && m_paired.size() < MaxTokens)
            m_paired.append(paired);
        else
            qWarning() << "Browser remote: a stored token that cannot be read was left out";
    }
    emit clientsChanged();
}

QString WebPairing::request(const QString &address, const QString &clientName)
{
    // Backwards, so that a removal doesn't shift the entries still to be visited.
    for (int i = m_pending.size() - 1; i >= 0; --i) {
        if (m_pending.at(i).address == address)
            m_pending.removeAt(i);
    }
    while (m_pending.size() >= MaxPending)
        m_pending.removeFirst();
    Pending pending;
    pending.id = QString::fromLatin1(randomHex(16));
    // Draws 0 to 999999 and pads with zeros to six digits: 42 becomes "000042".
    pending.pin
        = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
    pending.address = address;
    pending.clientName = cleanName(clientName);
    pending.expiresAtMs = QDateTime::currentMSecsSinceEpoch() + m_timing.pinLifetimeMs;
    m_pending.append(pending);
    qInfo().noquote() << "Browser remote: pairing asked by" << pending.clientName << "at" << address;
    m_expiry.start(m_timing.pinLifetimeMs);
    emit pendingChanged();
    return pending.id;
}

QByteArray WebPairing::confirm(const QString &requestId, const QString &pin, QString *clientName)
{
    // Overdue requests go now, so a PIN's end doesn't depend on the timer having fired.
    expire();
    for (int i = 0; i < m_pending.size(); ++i) {
        Pending &pending = m_pending[i];
        if (pending.id != requestId)
            continue;
        if (!sameBytes(pending.pin.toLatin1(), pin.trimmed().toLatin1())) {
            ++pending.attempts;
            qInfo().noquote() << "Browser remote: wrong PIN from" << pending.clientName << "at"
                              << pending.address;
            // With MaxAttempts at 3, two wrong PINs leave the request open and the third removes
            // it.
            if (pending.attempts >= MaxAttempts) {
                m_pending.removeAt(i);
                emit pendingChanged();
            }
            return QByteArray();
        }
        const QByteArray token = randomHex(32);
        // Makes room before appending: with 32 paired, the oldest goes and the new one becomes the
        // 32nd.
        while (m_paired.size() >= MaxTokens)
            m_paired.removeFirst();
        m_paired.append({ hashOf(token), pending.clientName, QDateTime::currentDateTime() });
        qInfo().noquote() << "Browser remote: paired" << pending.clientName << "at" << pending.address;
        if (clientName)
            *clientName = pending.clientName;
        // Only now, since `pending` refers into this list and was read up to here.
        m_pending.removeAt(i);
        store();
        emit pendingChanged();
        emit clientsChanged();
        return token;
    }
    return QByteArray();
}

QString WebPairing::clientOf(const QByteArray &token) const
{
    if (token.isEmpty())
        return QString();
    const QByteArray hash = hashOf(token);
    for (const Paired &paired : m_paired) {
        if (sameBytes(paired.hash, hash))
            return paired.clientName;
    }
    return QString();
}

QStringList WebPairing::clients() const
{
    QStringList list;
    for (const Paired &paired : m_paired)
        list.append(QStringLiteral("%1 (paired %2)")
                        .arg(paired.clientName, paired.paired.toString(QStringLiteral("yyyy-MM-dd hh:mm"))));
    return list;
}

bool WebPairing::revoke(int index)
{
    if (index < 0 || index >= m_paired.size())
        return false;
    qInfo().noquote() << "Browser remote: revoked" << m_paired.at(index).clientName;
    m_paired.removeAt(index);
    store();
    emit clientsChanged();
    // Last, so that a listener asking isPaired() already finds the token gone.
    emit revoked();
    return true;
}

void WebPairing::revokeAll()
{
    if (m_paired.isEmpty())
        return;
    qInfo() << "Browser remote: every token revoked";
    m_paired.clear();
    store();
    emit clientsChanged();
    emit revoked();
}

QString WebPairing::pendingPin() const
{
    // request() appends, so the last entry is the newest.
    return m_pending.isEmpty() ? QString() : m_pending.last().pin;
}

QString WebPairing::pendingClient() const
{
    return m_pending.isEmpty() ? QString() : m_pending.last().clientName;
}

void WebPairing::refuseShown()
{
    if (m_pending.isEmpty())
        return;
    const Pending refused = m_pending.takeLast();
    qInfo().noquote() << "Browser remote: pairing refused to" << refused.clientName << "at"
                      << refused.address;
    emit pendingChanged();
}

void WebPairing::cancelPending()
{
    if (m_pending.isEmpty())
        return;
    m_pending.clear();
    emit pendingChanged();
}

QByteArray WebPairing::hashOf(const QByteArray &token)
{
    return QCryptographicHash::hash(token, QCryptographicHash::Sha256);
}

// Removes overdue requests, then sets the one-shot timer for the earliest end left: with 500 and
// 2000 ms to go, it fires in 500. With none left, it isn't started again.
void WebPairing::expire()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const int before = m_pending.size();
    for (int i = m_pending.size() - 1; i >= 0; --i) {
        if (m_pending.at(i).expiresAtMs <= now)
            m_pending.removeAt(i);
    }
    if (!m_pending.isEmpty()) {
        qint64 next = m_pending.first().expiresAtMs;
        for (const Pending &pending : qAsConst(m_pending))
            next = std::min(next, pending.expiresAtMs);
        m_expiry.start(int(std::max<qint64>(1, next - now)));
    }
    if (m_pending.size() != before)
        emit pendingChanged();
}

// Rewrites the whole list under one key, hashes in hex, in the form load() reads.
void WebPairing::store()
{
    QVariantList list;
    for (const Paired &paired : qAsConst(m_paired)) {
        list.append(QVariantMap { { QStringLiteral("hash"), paired.hash.toHex() },
            { QStringLiteral("client"), paired.clientName }, { QStringLiteral("paired"), paired.paired } });
    }
    QSettings settings;
    settings.setValue(QLatin1String(TokensKey), list);
    // Paired for this run either way; the log says when not for the next.
    SettingsStore::commit(settings);
}
