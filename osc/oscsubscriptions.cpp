/*
 * Tells remote peers about changes of the values they subscribed to by address pattern.
 * Subscriptions carry a compiled pattern and a lease; rebuild() turns them into followers, one per
 * peer, and watches, one per concrete address that somebody follows, tied to the value's change
 * signal. A change then runs through onValueChanged() and out as notify(), except that meters are
 * limited per follower and gathered into bundles by flushMeters(). Watches and followers refer to
 * each other by list index, so connections must be cut before the lists are remade, and additions
 * go at the end.
 */
#include "oscsubscriptions.h"

#include <QDebug>

#include <algorithm>

#include "boolparaminterface.h"
#include "doubleparaminterface.h"
#include "group.h"
#include "machine.h"
#include "machineparameter.h"
#include "oscbundle.h"
#include "osctaper.h"
#include "oscvalues.h"
#include "parameter.h"
#include "slotmap.h"
#include "stringparaminterface.h"
#include "system.h"

#include <QSet>

namespace {
const QString MeterSuffix = QStringLiteral("/meter");

QStringList elementsOf(const QString &address)
{
    return OscPattern::elementsOf(address);
}
} // namespace

OscSubscriptions::OscSubscriptions(System *system, const OscTiming &timing, QObject *parent)
    : QObject(parent)
    , m_system(system)
    , m_timing(timing)
{
    // The ends of leases are milliseconds on this clock, so it has to run before the first
    // subscribe().
    m_clock.start();
    m_leaseTimer.setSingleShot(true);
    connect(&m_leaseTimer, &QTimer::timeout, this, &OscSubscriptions::expireLeases);
    m_rebuildTimer.setSingleShot(true);
    // With an interval of 0 the rebuild waits for the event loop. A burst of changes ends in one
    // rebuild, and a signal handler that asks for one does not have its connections cut while the
    // signal is still being delivered.
    m_rebuildTimer.setInterval(0);
    connect(&m_rebuildTimer, &QTimer::timeout, this, &OscSubscriptions::rebuild);
    // The set of values changes with the session, the orphans and the groups.
    connect(system, &System::machinesChanged, this, &OscSubscriptions::scheduleRebuild);
    connect(system, &System::orphansChanged, this, &OscSubscriptions::scheduleRebuild);
    connect(system, &System::groupsChanged, this, &OscSubscriptions::scheduleRebuild);
}

OscSubscriptions::~OscSubscriptions()
{
    // The ticks are children of this object and go with it; the Follower structs have no owner but
    // m_followers.
    for (const QMetaObject::Connection &connection : qAsConst(m_watches))
        disconnect(connection);
    qDeleteAll(m_followers);
}

namespace {

// Every slot path of every model, split into elements: what the path part of
// a machine pattern may match.
const QVector<QStringList> &allSlotPaths()
{
    // Built at the first call and kept for the life of the program, as each new subscription may
    // be tested against it.
    static const QVector<QStringList> paths = [] {
        QSet<QString> seen;
        QVector<QStringList> list;
        for (const QString &model : SlotMap::modelNames()) {
            for (const SlotDef &def : SlotMap::slotMapForModel(model).allSlots()) {
                // Models may share slots, and one entry per path is enough for matching.
                if (!seen.contains(def.path())) {
                    seen.insert(def.path());
                    list.append(def.path().split(QLatin1Char('/')));
                    // A path with a normalised form is listed a second time with "norm" as its
                    // last element: two elements [a, b] also give [a, b, norm].
                    if (OscTaper::hasNorm(def.path()))
                        list.append(list.last() + QStringList { QStringLiteral("norm") });
                }
            }
        }
        return list;
    }();
    return paths;
}

// The same for a group's values, with their normalised forms.
const QVector<QStringList> &groupPaths()
{
    static const QVector<QStringList> paths = [] {
        QVector<QStringList> list;
        for (const QString &path : OscValues::groupPaths()) {
            list.append(path.split(QLatin1Char('/')));
            if (OscTaper::hasNorm(path))
                list.append(list.last() + QStringList { QStringLiteral("norm") });
        }
        return list;
    }();
    return paths;
}

bool anyMatches(const OscPattern &pattern, int index, const QStringList &candidates)
{
    return std::any_of(candidates.cbegin(), candidates.cend(),
        [&](const QString &candidate) { return pattern.matchesElement(index, candidate); });
}

// Whether element 2 can be a machine's handle. One with wildcards is let through, as it can be
// compared with real handles later. A literal one has to be an unsigned number that starts with a
// digit, as the handles written into addresses do; `ok` is tested first because at(0) needs text.
bool isHandleElement(const OscPattern &pattern)
{
    if (!pattern.isLiteral(2))
        return true;
    bool ok = false;
    pattern.element(2).toUInt(&ok);
    return ok && pattern.element(2).at(0).isDigit();
}

} // namespace

// Whether the pattern fits some form of address, whatever exists at the moment. A pattern for a
// machine that has not joined yet is therefore accepted, and starts to deliver when a rebuild
// finds the machine.
bool OscSubscriptions::canMatch(const OscPattern &pattern)
{
    // The element count is tested before element 0 is looked at, and the length limit keeps long
    // patterns from being matched against the whole slot list.
    if (!pattern.isValid() || pattern.text().size() > 256 || pattern.size() < 2
        || !pattern.matchesElement(0, QStringLiteral("vossa")))
        return false;
    const int size = pattern.size();
    if (size == 2 && pattern.matchesElement(1, QStringLiteral("machines")))
        return true;
    if (size == 3 && pattern.matchesElement(1, QStringLiteral("system"))
        && anyMatches(pattern, 2, { QStringLiteral("mute_all"), QStringLiteral("network") }))
        return true;
    // Groups count from 1 in addresses, from 0 in Group::index(). A miss here does not end the
    // search: a kind element with wildcards can stand for "group", "machine" and "name" alike.
    if (size >= 4 && pattern.matchesElement(1, QStringLiteral("group"))) {
        QStringList numbers;
        for (int n = 1; n <= Group::GroupCount; ++n)
            numbers.append(QString::number(n));
        const QVector<QStringList> &paths = groupPaths();
        if (anyMatches(pattern, 2, numbers)
            && std::any_of(paths.cbegin(), paths.cend(),
                [&](const QStringList &path) { return pattern.matchesTail(3, path); }))
            return true;
    }
    if (size < 4)
        return false;
    // The name itself is not tested, since machines can be renamed to fit it later; a handle at
    // least has to look like a number.
    const bool byHandle = pattern.matchesElement(1, QStringLiteral("machine")) && isHandleElement(pattern);
    const bool byName = pattern.matchesElement(1, QStringLiteral("name"));
    if (!byHandle && !byName)
        return false;
    const QVector<QStringList> &paths = allSlotPaths();
    return std::any_of(
        paths.cbegin(), paths.cend(), [&](const QStringList &path) { return pattern.matchesTail(3, path); });
}

// Takes a new subscription or renews the lease of an old one. Peer and pattern text together
// identify it, so two spellings that match the same addresses are two subscriptions.
OscSubscriptions::Result OscSubscriptions::subscribe(const OscPeer &peer, const QString &pattern, int seconds)
{
    OscPattern compiled(pattern);
    if (!canMatch(compiled))
        return Result::CannotMatch;
    // Asking for 0 or -5 seconds gives 1, and asking for more than the maximum gives the maximum;
    // the caller is not told of the change.
    seconds = std::min(std::max(seconds, 1), m_timing.maxLeaseSeconds);
    // Widened before the product, so that it is not computed in int. With leaseSecondMs at 1000,
    // 30 seconds asked for at 5000 on the clock end at 35000.
    const qint64 expiresAt = m_clock.elapsed() + qint64(seconds) * m_timing.leaseSecondMs;
    int ofHost = 0;
    for (Subscription &subscription : m_subscriptions) {
        // A renewal returns ahead of the limits below, so a host that has reached its limit can
        // still keep what it has. The watches stay as they are and changed() is not sent.
        if (subscription.peer == peer && subscription.pattern == pattern) {
            subscription.expiresAtMs = expiresAt;
            restartLeaseTimer();
            return Result::Subscribed;
        }
        // Counted by address alone: several clients on one host share MaxPerHost.
        if (subscription.peer.address == peer.address)
            ++ofHost;
    }
    if (ofHost >= MaxPerHost || m_subscriptions.size() >= MaxTotal) {
        qInfo() << "OSC subscription of" << peer.toText() << "to" << pattern << "refused:" << ofHost
                << "of this host and" << m_subscriptions.size() << "in all already";
        return Result::TooMany;
    }
    qInfo() << "OSC subscription of" << peer.toText() << "to" << pattern << "for" << seconds << "s";
    m_subscriptions.append({ peer, pattern, std::move(compiled), expiresAt });
    restartLeaseTimer();
    // The new one is added to the watches already made, unless every watch
    // is to be made again anyway; the list of machines keeps its own
    // bookkeeping, made with the rest.
    const OscPattern &added = m_subscriptions.last().compiled;
    if (m_rebuildTimer.isActive() || added.matchesElement(1, QStringLiteral("machines")))
        scheduleRebuild();
    else if (m_system)
        addToWatches(m_subscriptions.last());
    emit changed();
    return Result::Subscribed;
}

bool OscSubscriptions::unsubscribe(const OscPeer &peer, const QString &pattern)
{
    // The pattern has to be spelled as it was when subscribing, since texts are compared and not
    // what they match.
    const auto removed = std::remove_if(m_subscriptions.begin(), m_subscriptions.end(),
        [&](const Subscription &s) { return s.peer == peer && s.pattern == pattern; });
    if (removed == m_subscriptions.end())
        return false;
    m_subscriptions.erase(removed, m_subscriptions.end());
    qInfo() << "OSC subscription of" << peer.toText() << "to" << pattern << "cancelled";
    // The rebuild comes later from the event loop, and until then the watches still list this
    // peer. The mark makes each value be checked against the subscriptions that remain.
    markStale(peer);
    restartLeaseTimer();
    scheduleRebuild();
    emit changed();
    return true;
}

void OscSubscriptions::clear()
{
    if (m_subscriptions.isEmpty())
        return;
    // Emptied before the rebuild, which keeps followers just for peers it finds in this list and
    // so deletes them all.
    m_subscriptions.clear();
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

// One timer serves all leases and is set to the earliest end, so it has to be set again whenever a
// lease is added, renewed or removed. With ends at 8000 and 12000 and the clock at 5000 it runs
// 3000 ms. An end already past gives 0, which fires at the next turn of the event loop.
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
    // Backwards, so that removing an entry does not shift those still to be looked at.
    for (int i = m_subscriptions.size() - 1; i >= 0; --i) {
        const Subscription &subscription = m_subscriptions.at(i);
        if (subscription.expiresAtMs > now)
            continue;
        qInfo() << "OSC subscription of" << subscription.peer.toText() << "to" << subscription.pattern
                << "ended: lease not renewed";
        // Before removeAt(), as `subscription` refers to the entry that is about to go.
        markStale(subscription.peer);
        m_subscriptions.removeAt(i);
        removed = true;
    }
    // Needed even when nothing was removed: a QTimer of the default coarse type may fire slightly
    // early, and the single-shot timer would then leave the lease without an end.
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

// Stale means that a subscription of this peer has ended since the watches were made. Others of
// the same peer may go on, so the follower is not dropped; rebuild() takes the mark away.
void OscSubscriptions::markStale(const OscPeer &peer)
{
    for (Follower *follower : qAsConst(m_followers)) {
        if (follower->peer == peer)
            follower->stale = true;
    }
}

// One matching pattern is enough. A peer whose patterns overlap still counts once for an address
// and gets the value once.
bool OscSubscriptions::follows(const OscPeer &peer, const QStringList &addressElements) const
{
    return std::any_of(m_subscriptions.cbegin(), m_subscriptions.cend(),
        [&](const Subscription &s) { return s.peer == peer && s.compiled.matches(addressElements); });
}

bool OscSubscriptions::stillFollows(const Follower &follower, const QString &address) const
{
    return follows(follower.peer, elementsOf(address));
}

// Gives places in m_followers, which hold until the next rebuild. A follower added meanwhile goes
// to the end and moves none of them.
QVector<int> OscSubscriptions::followersOf(const QString &address) const
{
    const QStringList elements = elementsOf(address);
    QVector<int> followers;
    if (m_only) {
        // A subscription added to the watches already made: only its own peer.
        if (m_only->compiled.matches(elements)) {
            for (int f = 0; f < m_followers.size(); ++f) {
                if (m_followers.at(f)->peer == m_only->peer)
                    followers.append(f);
            }
        }
        return followers;
    }
    for (int f = 0; f < m_followers.size(); ++f) {
        if (follows(m_followers.at(f)->peer, elements))
            followers.append(f);
    }
    return followers;
}

// Finds or makes the watch of an address and returns its place in m_watchList. `made` tells the
// caller whether to connect the value's signal; connecting it for an existing watch as well would
// send each change twice.
int OscSubscriptions::addWatch(
    const QString &address, const QVector<int> &followers, bool meter, const QString &normPath, bool *made)
{
    const auto existing = m_watchByAddress.constFind(address);
    if (existing != m_watchByAddress.constEnd()) {
        Watch &watch = m_watchList[*existing];
        // When a subscription is added, its peer may already follow this address through another
        // pattern.
        for (int f : followers) {
            if (!watch.followers.contains(f))
                watch.followers.append(f);
        }
        *made = false;
        return *existing;
    }
    *made = true;
    Watch watch;
    watch.address = address;
    watch.meter = meter;
    watch.normPath = normPath;
    watch.followers = followers;
    // Meters go out again and again in bundles, so their address is encoded once, here.
    if (meter)
        watch.encodedAddress = OscBundle::encodeAddress(address);
    // The list, the index by address and the isWaiting flags of each follower grow together: a
    // watch's place in the list is also the place of its flag.
    m_watchList.append(watch);
    m_watchByAddress.insert(address, m_watchList.size() - 1);
    // Values may change while the watches are made (a device's answer to a new subscription).
    for (Follower *follower : qAsConst(m_followers))
        follower->isWaiting.append(false);
    return m_watchList.size() - 1;
}

// Makes the watches from nothing. The connections go first, because their lambdas hold indexes
// into the list that is cleared next. Followers are settled before watchAll(), which stores their
// places in the new watches.
void OscSubscriptions::rebuild()
{
    for (const QMetaObject::Connection &connection : qAsConst(m_watches))
        disconnect(connection);
    m_watches.clear();
    m_watchList.clear();
    m_watchByAddress.clear();
    // A rebuild still pending is covered by this one.
    m_rebuildTimer.stop();

    // One follower per peer with subscriptions; those kept go on with their tick.
    QList<Follower *> kept;
    // A follower that is kept is taken out of m_followers, so what remains there after the loop
    // belongs to peers without a subscription.
    for (const Subscription &subscription : qAsConst(m_subscriptions)) {
        const auto same = [&](const Follower *f) { return f->peer == subscription.peer; };
        if (std::any_of(kept.cbegin(), kept.cend(), same))
            continue;
        const auto old = std::find_if(m_followers.begin(), m_followers.end(), same);
        if (old != m_followers.end()) {
            kept.append(*old);
            m_followers.erase(old);
            continue;
        }
        kept.append(newFollower(subscription.peer));
    }
    for (Follower *gone : qAsConst(m_followers)) {
        // The tick goes along with its follower, since the lambda connected to it holds the bare
        // pointer.
        delete gone->tick;
        delete gone;
    }
    m_followers = kept;
    // A meter nobody follows any more must not go out; the others come again soon.
    for (Follower *follower : qAsConst(m_followers)) {
        // These indexes belong to the list just cleared. addWatch() fills isWaiting again, one
        // flag for each new watch.
        follower->waiting.clear();
        follower->isWaiting.clear();
        follower->stale = false;
    }
    if (!m_system)
        return;
    watchAll(false);
}

OscSubscriptions::Follower *OscSubscriptions::newFollower(const OscPeer &peer)
{
    auto *follower = new Follower;
    follower->peer = peer;
    follower->tick = new QTimer(this);
    follower->tick->setSingleShot(true);
    // Qt's default coarse timers may be off by some 5 percent, which would make the meter rate
    // uneven.
    follower->tick->setTimerType(Qt::PreciseTimer);
    follower->tick->setInterval(m_timing.meterIntervalMs);
    connect(follower->tick, &QTimer::timeout, this, [this, follower] { flushMeters(follower); });
    return follower;
}

void OscSubscriptions::addToWatches(const Subscription &subscription)
{
    const bool known = std::any_of(m_followers.cbegin(), m_followers.cend(),
        [&](const Follower *f) { return f->peer == subscription.peer; });
    if (!known) {
        Follower *follower = newFollower(subscription.peer);
        // A flag for each watch that exists already; addWatch() appends those of the watches still
        // to come.
        follower->isWaiting.fill(false, m_watchList.size());
        m_followers.append(follower);
    }
    // Points into m_subscriptions, so it is set just for the length of this call. While it is set,
    // followersOf() matches this one subscription and no other.
    m_only = &subscription;
    watchAll(true);
    m_only = nullptr;
}

// Makes the watches of the subscriptions (of m_only alone when set) on
// what exists now. `adding`: the watches made before stay, and what the
// devices report grows by what the new ones need.
void OscSubscriptions::watchAll(bool adding)
{
    // With m_only set, the conditional gives a temporary list, which the reference keeps alive to
    // the end of the method.
    const QList<Subscription> &considered = m_only ? QList<Subscription> { *m_only } : m_subscriptions;
    // Only the session's machines: the devices of other rigs on the same
    // network are not this client's to follow.
    const QList<Machine *> machines = m_system->machineMap().values();
    // What each machine's device must report for the watches.
    QHash<Machine *, QStringList> reported;
    const bool anyByName = std::any_of(considered.cbegin(), considered.cend(),
        [](const Subscription &s) { return s.compiled.matchesElement(1, QStringLiteral("name")); });
    for (Machine *machine : machines) {
        QStringList &names = reported[machine];
        watchMachine(
            machine, considered, QStringLiteral("machine"), QString::number(machine->handle()), &names);
        // An empty name or one with a slash cannot be a single element of an address, so such a
        // machine is reached by its handle.
        if (!machine->name().isEmpty() && !machine->name().contains(QLatin1Char('/')))
            watchMachine(machine, considered, QStringLiteral("name"), machine->name(), &names);
        // An addition may connect the same machine a second time. That does no harm, as
        // scheduleRebuild() just restarts a timer.
        if (!names.isEmpty()) {
            // A model change replaces the channels.
            m_watches.append(
                connect(machine, &Machine::inputsChanged, this, &OscSubscriptions::scheduleRebuild));
            m_watches.append(
                connect(machine, &Machine::outputsChanged, this, &OscSubscriptions::scheduleRebuild));
        }
        // A new name moves the machine's name addresses.
        if (anyByName)
            m_watches.append(
                connect(machine, &Machine::nameChanged, this, &OscSubscriptions::scheduleRebuild));
    }

    const QList<Group *> groups = m_system->groupMap().values();
    for (Group *group : groups) {
        const QString prefix = QStringLiteral("/vossa/group/%1/").arg(group->index() + 1);
        bool watched = false;
        for (const QString &path : OscValues::groupPaths()) {
            QObject *value = OscValues::groupValue(group, path);
            if (!value)
                continue;
            // The plain and the normalised form are separate addresses, each with its own watch
            // and followers, fed by the same value.
            for (const bool norm : { false, true }) {
                if (norm && !OscTaper::hasNorm(path))
                    continue;
                const QString address = prefix + path + (norm ? QStringLiteral("/norm") : QString());
                const QVector<int> followers = followersOf(address);
                if (followers.isEmpty())
                    continue;
                watched = true;
                // The group's values live in its members' group slots: a change
                // made on one member's device comes from there.
                for (const Group::Member &member : group->members()) {
                    // Members outside the session's machines have no entry and are passed over.
                    // The slot is noted even if the address is watched already.
                    if (reported.contains(member.first))
                        reported[member.first].append(path == QLatin1String("name")
                                ? group->groupPath(path)
                                : group->inputPath(member.second, path));
                }
                bool made = false;
                const int index = addWatch(address, followers, false, norm ? path : QString(), &made);
                if (!made)
                    continue;
                // The value is read when the signal comes and not taken from its arguments, so one
                // lambda serves the three interface types, each of which has a valueChanged of its
                // own.
                const auto changed
                    = [this, index, value] { onValueChanged(index, OscValues::readGroupValue(value)); };
                if (auto *b = qobject_cast<BoolParamInterface *>(value))
                    m_watches.append(connect(b, &BoolParamInterface::valueChanged, this, changed));
                else if (auto *d = qobject_cast<DoubleParamInterface *>(value))
                    m_watches.append(connect(d, &DoubleParamInterface::valueChanged, this, changed));
                else if (auto *t = qobject_cast<StringParamInterface *>(value))
                    m_watches.append(connect(t, &StringParamInterface::valueChanged, this, changed));
            }
        }
        if (watched)
            m_watches.append(
                connect(group, &Group::membersChanged, this, &OscSubscriptions::scheduleRebuild));
    }

    if (adding) {
        for (Machine *machine : machines) {
            QStringList names = reported.value(machine);
            if (names.isEmpty())
                continue;
            // The old names come first and duplicates go, so an unchanged count means nothing new.
            // [a, b] with [b, c] gives [a, b, c], 3 against 2, and is sent; [a, b] with [b] stays
            // at 2 and the device is left alone.
            names = machine->remoteSubscriptions() + names;
            names.removeDuplicates();
            if (names.size() != machine->remoteSubscriptions().size())
                machine->setRemoteSubscriptions(names);
            if (!m_subscribedMachines.contains(machine))
                m_subscribedMachines.append(machine);
        }
    } else {
        QList<QPointer<QObject>> subscribed;
        for (Machine *machine : machines) {
            QStringList &names = reported[machine];
            names.removeDuplicates();
            // A machine nobody follows any more is given its empty list too, otherwise its device
            // would go on reporting.
            if (!names.isEmpty() || !machine->remoteSubscriptions().isEmpty()) {
                machine->setRemoteSubscriptions(names);
                subscribed.append(machine);
            }
        }
        // Machines that left the session or the network keep nothing.
        for (const QPointer<QObject> &old : qAsConst(m_subscribedMachines)) {
            // The entries are guarded pointers: a machine deleted since reads as null and is
            // skipped.
            auto *machine = qobject_cast<Machine *>(old.data());
            if (machine && !machines.contains(machine))
                machine->setRemoteSubscriptions({});
        }
        m_subscribedMachines = subscribed;
    }

    System *system = m_system;
    // The list of machines: each machine's line again when its connection
    // changes, and the line of one that joins the session or the network.
    const QVector<int> listFollowers
        = adding ? QVector<int>() : followersOf(QStringLiteral("/vossa/machines"));
    if (adding) {
        // A subscriber of the list is never added this way.
    } else if (!listFollowers.isEmpty()) {
        // Handles listed in this pass, to be compared with those of the last one to find who has
        // joined.
        QSet<int> listed;
        const QList<Machine *> all = m_system->machineMap().values() + m_system->orphanMap().values();
        for (Machine *machine : all) {
            listed.insert(machine->handle());
            const auto sendLine = [this, system, machine] {
                const OscMessage line = OscValues::machineLine(machine, !system->isOrphan(machine));
                // Peers first: a receiver may change the subscriptions.
                QList<OscPeer> peers;
                for (const Follower *follower : qAsConst(m_followers)) {
                    // Asked at the moment of sending, so a peer whose subscription has ended is
                    // left out without a look at its stale mark.
                    if (follows(follower->peer, { QStringLiteral("vossa"), QStringLiteral("machines") }))
                        peers.append(follower->peer);
                }
                for (const OscPeer &peer : qAsConst(peers))
                    emit notify(peer, line);
            };
            m_watches.append(connect(machine, &Machine::connectionStatusChanged, this, sendLine));
            // The first pass with a subscriber just notes who is there. Later passes send the line
            // of each machine whose handle was not in the pass before.
            if (!m_listedMachines.contains(machine->handle()) && m_listedOnce)
                sendLine();
        }
        m_listedMachines = listed;
        m_listedOnce = true;
    } else {
        // Forgotten when nobody follows the list, so that the next subscriber begins with a first
        // pass again.
        m_listedMachines.clear();
        m_listedOnce = false;
    }

    const QString muteAll = QStringLiteral("/vossa/system/mute_all");
    QVector<int> followers = followersOf(muteAll);
    bool made = false;
    // An address already watched gains the follower in addWatch(), and the signal is not connected
    // again.
    if (!followers.isEmpty()) {
        const int index = addWatch(muteAll, followers, false, QString(), &made);
        if (made)
            m_watches.append(connect(system, &System::muteAllChanged, this,
                [this, index, system] { onValueChanged(index, system->muteAll()); }));
    }
    const QString network = QStringLiteral("/vossa/system/network");
    followers = followersOf(network);
    if (!followers.isEmpty()) {
        const int index = addWatch(network, followers, false, QString(), &made);
        if (made)
            m_watches.append(connect(system, &System::networkEnabledChanged, this,
                [this, index, system] { onValueChanged(index, system->networkEnabled()); }));
    }
}

// The watches of one machine under one form of its address: `kind`
// "machine" and the handle as `key` ("/vossa/machine/257/..."), or "name"
// and its name ("/vossa/name/Stage left/...").
void OscSubscriptions::watchMachine(Machine *machine, const QList<Subscription> &considered,
    const QString &kind, const QString &key, QStringList *names)
{
    const QString prefix = QStringLiteral("/vossa/%1/%2/").arg(kind, key);
    // Quick test of the kind and key elements before every slot of the machine.
    const bool anyForMachine
        = std::any_of(considered.cbegin(), considered.cend(), [&](const Subscription &s) {
              const OscPattern &p = s.compiled;
              // The size comes first, as an address of a machine's value has at least four
              // elements. If no pattern passes, the loop over the slots is spared.
              return p.size() > 3 && p.matchesElement(1, kind) && p.matchesElement(2, key);
          });
    if (!anyForMachine)
        return;
    const QStringList all = machine->parameterNames();
    for (const QString &name : all) {
        Parameter *parameter = machine->parameter(name);
        if (!OscValues::isExposed(parameter))
            continue;
        for (const bool norm : { false, true }) {
            if (norm
                && !(dynamic_cast<const MachineParameter<double> *>(parameter) && OscTaper::hasNorm(name)))
                continue;
            const QString address = prefix + name + (norm ? QStringLiteral("/norm") : QString());
            const QVector<int> followers = followersOf(address);
            if (followers.isEmpty())
                continue;
            // The slot's own name for the normalised form as well, which is worked out here from
            // the plain value. watchAll() removes the duplicates this makes.
            names->append(name);
            bool made = false;
            // Addresses ending in "/meter" are the ones held to the meter interval; other values
            // go out at each change.
            const int index = addWatch(
                address, followers, !norm && address.endsWith(MeterSuffix), norm ? name : QString(), &made);
            if (made)
                m_watches.append(connect(parameter, &Parameter::valueChanged, this,
                    [this, index, parameter] { onValueChanged(index, parameter->value()); }));
        }
    }
}

void OscSubscriptions::onValueChanged(int watchIndex, const QVariant &value)
{
    // A receiver of an earlier signal may have cleared the subscriptions, and the watch list with
    // them, while this change was on its way.
    if (watchIndex >= m_watchList.size())
        return;
    Watch &watch = m_watchList[watchIndex];
    OscArgument argument;
    // The signal carries the plain value; a watch of the normalised form converts it by the taper
    // of its slot.
    const QVariant sent
        = watch.normPath.isEmpty() ? value : QVariant(OscTaper::toNorm(watch.normPath, value.toDouble()));
    if (!OscValues::toArgument(sent, &argument))
        return;
    // Copied: a receiver of the signals may change the subscriptions.
    const QVector<int> followers = watch.followers;
    const QString address = watch.address;
    if (!watch.meter) {
        const OscMessage message { address, { argument } };
        for (int f : followers) {
            if (f >= m_followers.size())
                return;
            const Follower *follower = m_followers.at(f);
            // The patterns are matched again just for stale followers, which spares the others
            // that work at each change.
            if (!follower->stale || stillFollows(*follower, address))
                emit notify(follower->peer, message);
        }
        return;
    }
    // Kept for the tick, which sends the latest value and drops those between. With an interval of
    // 50 ms and values at 0, 10 and 30 ms, the first goes at once, the second puts the watch in
    // the queue, the third replaces it, and the tick at 50 ms sends the third.
    watch.latest = argument;
    for (int f : followers) {
        if (f >= m_followers.size() || watchIndex >= m_watchList.size())
            return;
        Follower *follower = m_followers.at(f);
        if (follower->stale && !stillFollows(*follower, address))
            continue;
        // The tick belongs to the follower and not to the watch: after one meter has gone out,
        // that peer's other meters wait for the same tick.
        if (!follower->tick->isActive()) {
            // The first value after a quiet interval goes at once; the
            // others wait for the tick, one interval later.
            follower->tick->start();
            // The follower is not touched after this, since a receiver may cause it to be deleted.
            // The list sizes are tested again before the next one is used.
            emit notify(follower->peer, OscMessage { address, { argument } });
        } else if (!follower->isWaiting.at(watchIndex)) {
            follower->isWaiting[watchIndex] = true;
            follower->waiting.append(watchIndex);
        }
    }
}

void OscSubscriptions::flushMeters(Follower *follower)
{
    // After a quiet interval the tick stays off: the next value goes out at once.
    if (follower->waiting.isEmpty())
        return;
    // The next bundle a whole interval after this one, however late this tick came.
    follower->tick->start();
    // Taken out whole, so that the loop works on a list of its own. The clear() after it is there
    // because a moved-from container has no specified content.
    const QVector<int> waiting = std::move(follower->waiting);
    follower->waiting.clear();
    const OscPeer peer = follower->peer;
    const bool stale = follower->stale;
    QList<QByteArray> datagrams;
    OscBundle bundle;
    for (int index : waiting) {
        // Reset ahead of the stale test: a watch skipped below would otherwise keep its flag and
        // not be queued again.
        follower->isWaiting[index] = false;
        const Watch &watch = m_watchList.at(index);
        if (stale && !stillFollows(*follower, watch.address))
            continue;
        // When add() refuses a value, the bundle so far is closed as a datagram and the value
        // opens the next one.
        if (!bundle.add(watch.encodedAddress, watch.latest)) {
            datagrams.append(bundle.datagram());
            bundle.clear();
            bundle.add(watch.encodedAddress, watch.latest);
        }
    }
    // Empty when each waiting watch was skipped as no longer followed; nothing is sent then.
    if (!bundle.isEmpty())
        datagrams.append(bundle.datagram());
    // Sent after the follower is done with: a receiver may change the subscriptions.
    for (const QByteArray &datagram : qAsConst(datagrams))
        emit notifyBundle(peer, datagram);
}
