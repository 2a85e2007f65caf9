#include "oscsubscriptions.h"

#include <QDebug>

#include <algorithm>

#include "group.h"
#include "machine.h"
#include "oscvalues.h"
#include "parameter.h"
#include "system.h"

namespace {
const QString MachinePrefix = QStringLiteral("/vossa/machine/");
const QString MeterSuffix = QStringLiteral("/meter");
const QStringList GroupFields = { QStringLiteral("name"), QStringLiteral("mute"), QStringLiteral("gain"),
    QStringLiteral("delay"), QStringLiteral("polarity") };

QStringList elementsOf(const QString &address)
{
    return address.mid(1).split(QLatin1Char('/'));
}
} // namespace

OscSubscriptions::OscSubscriptions(System *system, const OscTiming &timing, QObject *parent)
    : QObject(parent)
    , m_system(system)
    , m_timing(timing)
{
    m_clock.start();
    m_leaseTimer.setSingleShot(true);
    connect(&m_leaseTimer, &QTimer::timeout, this, &OscSubscriptions::expireLeases);
    // Half the interval: a waiting meter goes out at most half an interval late.
    m_meterTimer.setInterval(std::max(1, m_timing.meterIntervalMs / 2));
    connect(&m_meterTimer, &QTimer::timeout, this, &OscSubscriptions::flushMeters);
    m_rebuildTimer.setSingleShot(true);
    m_rebuildTimer.setInterval(0);
    connect(&m_rebuildTimer, &QTimer::timeout, this, &OscSubscriptions::rebuild);
    // The set of values changes with the session, the orphans and the groups.
    connect(system, &System::machinesChanged, this, &OscSubscriptions::scheduleRebuild);
    connect(system, &System::orphansChanged, this, &OscSubscriptions::scheduleRebuild);
    connect(system, &System::groupsChanged, this, &OscSubscriptions::scheduleRebuild);
}

OscSubscriptions::~OscSubscriptions()
{
    for (const QMetaObject::Connection &connection : qAsConst(m_watches))
        disconnect(connection);
}

bool OscSubscriptions::isValidPattern(const QString &pattern)
{
    if (!pattern.startsWith(QLatin1String("/vossa/")) || pattern.size() > 256)
        return false;
    const QStringList elements = elementsOf(pattern);
    return std::none_of(elements.cbegin(), elements.cend(), [](const QString &e) { return e.isEmpty(); });
}

bool OscSubscriptions::matches(const QStringList &patternElements, const QStringList &addressElements)
{
    if (patternElements.size() != addressElements.size())
        return false;
    for (int i = 0; i < patternElements.size(); ++i) {
        if (patternElements.at(i) != QLatin1String("*") && patternElements.at(i) != addressElements.at(i))
            return false;
    }
    return true;
}

bool OscSubscriptions::subscribe(const OscPeer &peer, const QString &pattern, int seconds)
{
    if (!isValidPattern(pattern))
        return false;
    seconds = std::min(std::max(seconds, 1), m_timing.maxLeaseSeconds);
    const qint64 expiresAt = m_clock.elapsed() + qint64(seconds) * m_timing.leaseSecondMs;
    for (Subscription &subscription : m_subscriptions) {
        if (subscription.peer == peer && subscription.pattern == pattern) {
            subscription.expiresAtMs = expiresAt;
            restartLeaseTimer();
            return true;
        }
    }
    qInfo() << "OSC subscription of" << peer.toText() << "to" << pattern << "for" << seconds << "s";
    m_subscriptions.append({ peer, pattern, elementsOf(pattern), expiresAt });
    restartLeaseTimer();
    scheduleRebuild();
    emit changed();
    return true;
}

bool OscSubscriptions::unsubscribe(const OscPeer &peer, const QString &pattern)
{
    const auto removed = std::remove_if(m_subscriptions.begin(), m_subscriptions.end(),
        [&](const Subscription &s) { return s.peer == peer && s.pattern == pattern; });
    if (removed == m_subscriptions.end())
        return false;
    m_subscriptions.erase(removed, m_subscriptions.end());
    qInfo() << "OSC subscription of" << peer.toText() << "to" << pattern << "cancelled";
    restartLeaseTimer();
    scheduleRebuild();
    emit changed();
    return true;
}

void OscSubscriptions::clear()
{
    if (m_subscriptions.isEmpty())
        return;
    m_subscriptions.clear();
    m_pendingMeters.clear();
    m_meterSentAtMs.clear();
    m_leaseTimer.stop();
    // At once: the devices stop sending what nobody follows any more.
    rebuild();
    emit changed();
}

QStringList OscSubscriptions::describe() const
{
    QStringList lines;
    for (const Subscription &subscription : m_subscriptions)
        lines.append(subscription.peer.toText() + QLatin1Char(' ') + subscription.pattern);
    return lines;
}

void OscSubscriptions::restartLeaseTimer()
{
    if (m_subscriptions.isEmpty()) {
        m_leaseTimer.stop();
        return;
    }
    qint64 next = m_subscriptions.first().expiresAtMs;
    for (const Subscription &subscription : qAsConst(m_subscriptions))
        next = std::min(next, subscription.expiresAtMs);
    m_leaseTimer.start(int(std::max<qint64>(0, next - m_clock.elapsed())));
}

void OscSubscriptions::expireLeases()
{
    const qint64 now = m_clock.elapsed();
    bool removed = false;
    for (int i = m_subscriptions.size() - 1; i >= 0; --i) {
        const Subscription &subscription = m_subscriptions.at(i);
        if (subscription.expiresAtMs > now)
            continue;
        qInfo() << "OSC subscription of" << subscription.peer.toText() << "to" << subscription.pattern
                << "ended: lease not renewed";
        m_subscriptions.removeAt(i);
        removed = true;
    }
    restartLeaseTimer();
    if (removed) {
        scheduleRebuild();
        emit changed();
    }
}

void OscSubscriptions::scheduleRebuild()
{
    m_rebuildTimer.start();
}

void OscSubscriptions::rebuild()
{
    for (const QMetaObject::Connection &connection : qAsConst(m_watches))
        disconnect(connection);
    m_watches.clear();
    m_valueWatches = 0;
    // A meter nobody follows any more must not go out; the others come again soon.
    m_pendingMeters.clear();
    if (!m_system)
        return;

    QList<QStringList> patterns;
    for (const Subscription &subscription : qAsConst(m_subscriptions))
        patterns.append(subscription.elements);
    const auto followed = [&patterns](const QString &address) {
        const QStringList elements = elementsOf(address);
        return std::any_of(patterns.cbegin(), patterns.cend(),
            [&elements](const QStringList &p) { return matches(p, elements); });
    };

    QList<Machine *> machines = m_system->machineMap().values();
    machines += m_system->orphanMap().values();
    QList<QPointer<QObject>> subscribed;
    for (Machine *machine : qAsConst(machines)) {
        QStringList names;
        // Quick test of the handle element before every slot of the machine.
        const QString prefix = MachinePrefix + QString::number(machine->handle()) + QLatin1Char('/');
        const bool anyForMachine = std::any_of(patterns.cbegin(), patterns.cend(), [&](const QStringList &p) {
            return p.size() > 3 && p.at(1) == QLatin1String("machine")
                && (p.at(2) == QLatin1String("*") || p.at(2) == QString::number(machine->handle()));
        });
        if (anyForMachine) {
            const QStringList all = machine->parameterNames();
            for (const QString &name : all) {
                Parameter *parameter = machine->parameter(name);
                if (!OscValues::isExposed(parameter))
                    continue;
                const QString address = prefix + name;
                if (!followed(address))
                    continue;
                names.append(name);
                ++m_valueWatches;
                m_watches.append(connect(parameter, &Parameter::valueChanged, this,
                    [this, address, parameter] { onValueChanged(address, parameter->value()); }));
            }
            // A model change replaces the channels.
            m_watches.append(
                connect(machine, &Machine::inputsChanged, this, &OscSubscriptions::scheduleRebuild));
            m_watches.append(
                connect(machine, &Machine::outputsChanged, this, &OscSubscriptions::scheduleRebuild));
        }
        if (!names.isEmpty() || !machine->remoteSubscriptions().isEmpty()) {
            machine->setRemoteSubscriptions(names);
            subscribed.append(machine);
        }
    }
    // Machines that left the session or the network keep nothing.
    for (const QPointer<QObject> &old : qAsConst(m_subscribedMachines)) {
        auto *machine = qobject_cast<Machine *>(old.data());
        if (machine && !machines.contains(machine))
            machine->setRemoteSubscriptions({});
    }
    m_subscribedMachines = subscribed;

    const QList<Group *> groups = m_system->groupMap().values();
    for (Group *group : groups) {
        const QString prefix = QStringLiteral("/vossa/group/%1/").arg(group->index() + 1);
        const QList<QPair<QObject *, std::function<QVariant()>>> fields = {
            { group->name(), [group] { return QVariant(group->name()->value()); } },
            { group->mute(), [group] { return QVariant(group->mute()->value()); } },
            { group->gain(), [group] { return QVariant(group->gain()->value()); } },
            { group->delay(), [group] { return QVariant(group->delay()->value()); } },
            { group->polarity(), [group] { return QVariant(group->polarity()->value()); } },
        };
        for (int i = 0; i < fields.size(); ++i) {
            const QString address = prefix + GroupFields.at(i);
            if (!followed(address))
                continue;
            const auto read = fields.at(i).second;
            ++m_valueWatches;
            QObject *sender = fields.at(i).first;
            if (auto *b = qobject_cast<BoolParamInterface *>(sender))
                m_watches.append(connect(b, &BoolParamInterface::valueChanged, this,
                    [this, address, read] { onValueChanged(address, read()); }));
            else if (auto *d = qobject_cast<DoubleParamInterface *>(sender))
                m_watches.append(connect(d, &DoubleParamInterface::valueChanged, this,
                    [this, address, read] { onValueChanged(address, read()); }));
            else if (auto *s = qobject_cast<StringParamInterface *>(sender))
                m_watches.append(connect(s, &StringParamInterface::valueChanged, this,
                    [this, address, read] { onValueChanged(address, read()); }));
        }
    }

    System *system = m_system;
    if (followed(QStringLiteral("/vossa/system/mute_all"))) {
        ++m_valueWatches;
        m_watches.append(connect(system, &System::muteAllChanged, this,
            [this, system] { onValueChanged(QStringLiteral("/vossa/system/mute_all"), system->muteAll()); }));
    }
    if (followed(QStringLiteral("/vossa/system/network"))) {
        ++m_valueWatches;
        m_watches.append(connect(system, &System::networkEnabledChanged, this, [this, system] {
            onValueChanged(QStringLiteral("/vossa/system/network"), system->networkEnabled());
        }));
    }
}

void OscSubscriptions::onValueChanged(const QString &address, const QVariant &value)
{
    OscArgument argument;
    if (!OscValues::toArgument(value, &argument))
        return;
    const OscMessage message { address, { argument } };
    const bool meter = address.endsWith(MeterSuffix);
    const QStringList elements = elementsOf(address);
    for (const Subscription &subscription : qAsConst(m_subscriptions)) {
        if (!matches(subscription.elements, elements))
            continue;
        if (!meter) {
            emit notify(subscription.peer, message);
            continue;
        }
        const QString key = subscription.peer.toText() + QLatin1Char(' ') + address;
        const auto last = m_meterSentAtMs.constFind(key);
        const qint64 now = m_clock.elapsed();
        if (last == m_meterSentAtMs.constEnd() || now - *last >= m_timing.meterIntervalMs) {
            m_meterSentAtMs.insert(key, now);
            emit notify(subscription.peer, message);
            continue;
        }
        // Too soon after the last one: the latest value waits for its turn.
        m_pendingMeters.insert(key, qMakePair(subscription.peer, message));
        if (!m_meterTimer.isActive())
            m_meterTimer.start();
    }
}

void OscSubscriptions::flushMeters()
{
    const qint64 now = m_clock.elapsed();
    for (auto it = m_pendingMeters.begin(); it != m_pendingMeters.end();) {
        if (now - m_meterSentAtMs.value(it.key()) < m_timing.meterIntervalMs) {
            ++it;
            continue;
        }
        m_meterSentAtMs.insert(it.key(), now);
        const QPair<OscPeer, OscMessage> pending = it.value();
        it = m_pendingMeters.erase(it);
        emit notify(pending.first, pending.second);
    }
    if (m_pendingMeters.isEmpty())
        m_meterTimer.stop();
}
