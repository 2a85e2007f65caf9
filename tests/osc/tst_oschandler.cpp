/*
 * Drives an OscRequestHandler directly, with no socket in between: init() builds a small system of
 * two virtual machines, a group and an orphan, and the tests pass messages to handle() and read
 * what the handler signals back. Requests and snapshots are tables of rows, compared as text
 * (address, type tags, values), with valueOf() reading the state left behind. The subscription
 * tests change values on the machines and let the event loop run for watches, leases and meter
 * bundles. Their waits are worked out from the shortened times in m_timing, which the handler
 * shares.
 */
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>

#include "group.h"
#include "input.h"
#include "machine.h"
#include "output.h"
#include "oscbundle.h"
#include "oscmessage.h"
#include "oscpeerfilter.h"
#include "oscsettings.h"
#include "oscrequesthandler.h"
#include "oscsubscriptions.h"
#include "osctaper.h"
#include "oscvalues.h"
#include "parameter.h"
#include "snapshotstore.h"
#include "system.h"

// addColumn() and QFETCH() carry the argument lists through the meta type system, so the type has
// to be declared. The macro specialises a Qt template and must stand outside the unnamed namespace
// below.
Q_DECLARE_METATYPE(QVector<OscArgument>)

namespace {
// The virtual handles are given out in order from 65536, so these two constants hold only while
// init() adds the machines in this order. They lie just past what a quint16 holds, the type the
// orphan's number is cast to, so the two kinds cannot clash.
constexpr int Proc = 65536; // a virtual Pelion, member of group 1 with its input 2
constexpr int Amp = 65537; // a virtual ArcoS (four outputs)
constexpr int Orphan = 300; // a Pelion found on the network, not in the session

// These one-letter makers keep the rows short and mostly follow the type tags in the expected
// texts: f, i and s.
OscArgument f(double v)
{
    return OscArgument::real(v);
}
OscArgument i(int v)
{
    return OscArgument::integer(v);
}
OscArgument s(const QString &v)
{
    return OscArgument::text(v);
}
// A boolean has no value bytes in OSC: it shows as the tag T or F alone, which is why expected
// texts end in ",T" or ",F". It is not the OSC blob, whose tag is b.
OscArgument b(bool v)
{
    return OscArgument::boolean(v);
}

// Gives an error reply as toText() prints it, without quotes around the strings. Passing both
// texts to one arg() call replaces the two places in a single pass, so a percent sign in the
// address is not taken for a place to fill.
QString error(const QString &address, const QString &reason)
{
    return QStringLiteral("/vossa/error ,ss %1 %2").arg(address, reason);
}

// Everything the handler sends, bundles opened, in order; and every message
// that came sooner than `intervalMs` after the one before it of its address.
class Outbox : public QObject
{
public:
    // Has to be made before the messages a test wants to see, since it hears only what is
    // signalled after it connects. Passing this as the context ends both connections with the
    // outbox, which the tests keep on the stack while the handler lives on.
    Outbox(OscRequestHandler *handler, int intervalMs)
    {
        m_clock.start();
        connect(handler, &OscRequestHandler::reply, this,
            [this](const OscPeer &, const OscMessage &message) { take(message); });
        connect(handler, &OscRequestHandler::replyBundle, this,
            [this](const OscPeer &, const QByteArray &datagram) {
                // The size is that of the whole datagram, taken before it is opened, because the
                // limit to check is on what goes over the network.
                bundleSizes.append(datagram.size());
                QVector<OscMessage> contents;
                QString why;
                // A bundle that cannot be read leaves its reason among the messages, so the test's
                // comparison fails and prints it instead of silently missing some values.
                if (!OscBundle::decode(datagram, &contents, &why))
                    messages.append(QStringLiteral("undecodable bundle: ") + why);
                for (const OscMessage &message : qAsConst(contents))
                    take(message);
            });
        // Timers may come a few microseconds short of the interval measured here.
        m_intervalNs = qint64(intervalMs) * 990000;
    }
    // Leaves tooSoon and the last sending times alone, so a message sent right after the call is
    // still measured against the one before it, and a breach found earlier still fails the test at
    // its end.
    void clear()
    {
        messages.clear();
        bundleSizes.clear();
    }

    QStringList messages;
    // One entry for each bundle, none for single replies, so its length tells how many bundles
    // went out.
    QList<int> bundleSizes;
    QStringList tooSoon;

private:
    // Both signals end here, so a message is recorded and timed alike whether it came alone or in
    // a bundle. The peer is not looked at: two subscribers of one meter would count as a breach,
    // so the tests with an outbox subscribe from m_peer alone.
    void take(const OscMessage &message)
    {
        messages.append(message.toText());
        const qint64 now = m_clock.nsecsElapsed();
        // The earlier time must be read before the insert() below replaces it. An address met for
        // the first time has none and passes.
        const auto last = m_lastNs.constFind(message.address);
        // The interval bounds meters only; other values may follow one another at once, and so are
        // recorded without being judged.
        if (message.address.endsWith(QLatin1String("/meter")) && last != m_lastNs.constEnd()
            && now - *last < m_intervalNs)
            tooSoon.append(message.toText());
        // Stored for a message that came too soon as well, so the next one is measured from the
        // latest sending and not from the last correct one.
        m_lastNs.insert(message.address, now);
    }

    QElapsedTimer m_clock;
    // The least spacing accepted, 99 % of the interval: for 200 ms it is 200 * 990000 = 198000000
    // ns, or 198 ms.
    qint64 m_intervalNs = 0;
    QHash<QString, qint64> m_lastNs;
};
} // namespace

// The request handler against a system of virtual machines: every answer,
// every refusal, what is written (through the machines' own parameters,
// which apply an offline write at once) and the subscriptions.
class TstOscHandler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls init() and cleanup() around each row of a table, not just around each test
    // function, so no row sees what another one wrote.
    void init();
    void cleanup();

    void requests_data();
    void requests();
    void subscriptionFollowsChangesUntilLeaseEnds();
    void patternsFollowTheSessionOnly();
    void taperFollowsTheViews_data();
    void taperFollowsTheViews();
    void writesConfirmedOnRequest();
    void machineListFollowed();
    void addedSubscriptionsMatchARebuild();
    void subscriptionsAreBounded();
    void metersAreCoalesced();
    void meterBundlesFitOneDatagram();
    void subscriptionKeepsDeviceSubscribed();
    void peerFilter_data();
    void peerFilter();
    void allowedPeersAsWritten_data();
    void allowedPeersAsWritten();
    void malformedDatagrams_data();
    void malformedDatagrams();
    void snapshots_data();
    void snapshots();

private:
    // Reads straight from the system and not by an OSC request, so a fault in the handler's
    // answers cannot hide a fault in its writes.
    QVariant valueOf(const QString &target) const;
    QStringList replies(QSignalSpy &spy) const;

    // Declared before the handler, which holds a plain pointer to it: members are destroyed in
    // reverse order, so the handler goes first here as it does in cleanup().
    std::unique_ptr<System> m_system;
    std::unique_ptr<OscRequestHandler> m_handler;
    // Filled once in initTestCase() and copied from there into each handler. Tests take their
    // waits from the same fields, so a changed time changes both sides together.
    OscTiming m_timing;
    // The sender of most requests. replies() compares against address and port both, so a reply
    // sent to another port of this host is told apart.
    const OscPeer m_peer { QHostAddress(QStringLiteral("127.0.0.1")), 50000 };
};

// Runs before any QSignalSpy is made. A spy stores signal arguments as QVariant and needs OscPeer
// and OscMessage registered for that; otherwise replies() would have nothing to read.
void TstOscHandler::initTestCase()
{
    ComMessage::registerMetaType();
    qRegisterMetaType<OscPeer>();
    qRegisterMetaType<OscMessage>();
    // A lease second lasts 50 ms here, so a lease of 20 ends after one second and one of 100 after
    // five.
    m_timing.leaseSecondMs = 50;
    // Long enough against ordinary scheduling delays for a burst of changes to fall well inside
    // one interval, which the meter tests count on.
    m_timing.meterIntervalMs = 200;
}

// Gives each test the same start: Proc and Amp in the session, group 1 holding input 2 of Proc,
// and a device on the network that the session has not taken in. Expected handles, names and
// counts in the tests follow from these steps and their order.
void TstOscHandler::init()
{
    m_system = std::make_unique<System>(nullptr, ComClientTiming(), 200);
    m_system->actionAddVirtualMachine();
    m_system->actionAddVirtualMachine();
    // value() gives null for a handle that is not there. Checking it stops the test here, before
    // the pointer is used, if handles are ever given out differently.
    Machine *amp = m_system->machineMap().value(Amp);
    QVERIFY(amp);
    // The model decides which slots exist. Rows on output 5, and those counting meters, need this
    // machine to differ from Proc.
    amp->actionSetModel(QStringLiteral("ArcoS"));
    m_system->actionAddGroup();
    // Groups and inputs count from 0 in the code and from 1 in OSC addresses: key 0 is
    // /vossa/group/1, and module 1 is the input addressed as in/2. The call toggles, so a second
    // one would take the input out again.
    m_system->groupMap().value(0)->actionToggleMachineModule(m_system->machineMap().value(Proc), 1);
    // A model name written by an unknown sender is what makes the system list a device as an
    // orphan. No real device or network traffic is needed for it.
    m_system->onComMessage(ComMessage(
        quint16(Orphan), ComMessage::Write, QStringLiteral("model_name"), QStringLiteral("Pelion")));
    QVERIFY(m_system->orphanMap().contains(Orphan));
    m_handler = std::make_unique<OscRequestHandler>(m_system.get(), m_timing);
    m_handler->setPeerFilter(OscPeerFilter(QHostAddress(QStringLiteral("127.0.0.1")), QString()));
}

// The handler works on the system through a plain pointer, so it has to go before the system does.
void TstOscHandler::cleanup()
{
    m_handler.reset();
    m_system.reset();
}

// "65536 out/3/gain", "65536 out/3/preset" (its name and variant), "group 1 gain", "group 1 eq/2/freq",
// "group 1 bypass", "group 1 member/65537/3" or "system mute_all".
QVariant TstOscHandler::valueOf(const QString &target) const
{
    // The space parts the owner from the path, so a target cannot hold a path with spaces in it.
    // Paths keep their slashes and are split further below where needed.
    const QStringList parts = target.split(QLatin1Char(' '));
    if (parts.first() == QLatin1String("group")) {
        // "group 1" is key 0 of the map. The target must name a group that exists, since the
        // pointer is used straight away.
        Group *group = m_system->groupMap().value(parts.at(1).toInt() - 1);
        const QStringList member = parts.at(2).split(QLatin1Char('/'));
        // In "member/65537/3" the second element is the machine's handle and the third its input
        // counted from 1, so hasMember() is asked about index 2.
        if (member.first() == QLatin1String("member"))
            return group->hasMember(
                m_system->machineMap().value(member.at(1).toInt()), member.at(2).toInt() - 1);
        // Read from the group itself, before the general lookup below that serves gain, mute, name
        // and the equaliser fields.
        if (parts.at(2) == QLatin1String("bypass"))
            return group->bypass();
        return OscValues::readGroupValue(OscValues::groupValue(group, parts.at(2)));
    }
    // Whatever follows "system" other than mute_all reads the network switch, so a mistyped target
    // here gives a value and not an error.
    if (parts.first() == QLatin1String("system"))
        return parts.at(1) == QLatin1String("mute_all") ? m_system->muteAll() : m_system->networkEnabled();
    // Finds devices outside the session too. The rows that check that handle 300 was left alone
    // depend on this.
    Machine *machine = m_system->machineByHandle(parts.first().toInt());
    // A preset is not one parameter but a name and a variant, so it is put together here. For
    // "out/3/preset" section() picks the "3", which is index 2 of the outputs.
    if (machine && parts.at(1).endsWith(QLatin1String("/preset"))) {
        Output *out = machine->outputList().value(parts.at(1).section(QLatin1Char('/'), 1, 1).toInt() - 1);
        return out->presetName()->value() + QLatin1Char(' ') + out->variantName()->value();
    }
    const Parameter *parameter = machine ? machine->parameter(parts.at(1)) : nullptr;
    // An unknown machine or path gives an invalid QVariant, so a comparison with a number or a
    // boolean fails instead of crashing.
    return parameter ? parameter->value() : QVariant();
}

// Reads the reply signal alone; values sent in bundles need an Outbox. A message for any other
// peer gets a prefix, so it cannot pass for the expected one. The spy is not emptied: a test calls
// clear() itself before it looks for new messages.
QStringList TstOscHandler::replies(QSignalSpy &spy) const
{
    QStringList texts;
    for (const QList<QVariant> &signal : spy) {
        const auto peer = signal.at(0).value<OscPeer>();
        const auto message = signal.at(1).value<OscMessage>();
        texts.append(
            peer == m_peer ? message.toText() : QStringLiteral("to another peer: ") + message.toText());
    }
    return texts;
}

// A row gives the sender, the read-only switch, the request, the replies expected in order, and
// then what to read back. An accepted write is silent, so an empty reply list together with a
// changed value means success, while a refusal is one error message and an unchanged value.
void TstOscHandler::requests_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QVector<OscArgument>>("arguments");
    QTest::addColumn<QStringList>("expectedReplies");
    // Values after the request, "target=value" (see valueOf).
    QTest::addColumn<QStringList>("targets");
    // Goes with targets by position: the first value belongs to the first target, so the two lists
    // must have the same length.
    QTest::addColumn<QVariantList>("expectedValues");

    const QString local = QStringLiteral("127.0.0.1");
    const QString gain = QStringLiteral("/vossa/machine/65536/out/3/gain");
    using Args = QVector<OscArgument>;

    // Machines come in order of handle, those outside the session included. The closing T or F has
    // no printed value; it tells whether the machine is in the session, so only the orphan has F.
    QTest::newRow("list machines") << local << false << "/vossa/machines" << Args()
                                   << QStringList { "/vossa/machine ,isssF 300  Pelion Disconnected",
                                          "/vossa/machine ,isssT 65536 Machine 1 Pelion Virtual",
                                          "/vossa/machine ,isssT 65537 Machine 2 ArcoS Virtual" }
                                   << QStringList() << QVariantList();
    // A request without arguments asks; with arguments the same address writes.
    QTest::newRow("ask") << local << false << gain << Args() << QStringList { gain + " ,f 0" }
                         << QStringList() << QVariantList();
    QTest::newRow("set float") << local << false << gain << Args { f(-6.5) } << QStringList()
                               << QStringList { "65536 out/3/gain" } << QVariantList { -6.5 };
    // An integer is taken where a float belongs, as many controllers send whole numbers that way:
    // -3 is stored as -3.0.
    QTest::newRow("set integer") << local << false << gain << Args { i(-3) } << QStringList()
                                 << QStringList { "65536 out/3/gain" } << QVariantList { -3.0 };
    // A number beyond the slot's range is brought to its nearest end and not refused, so 50
    // becomes 20 and, in the next row, -1000 becomes -40. Neither gets an error.
    QTest::newRow("clamped above") << local << false << gain << Args { f(50) } << QStringList()
                                   << QStringList { "65536 out/3/gain" } << QVariantList { 20.0 };
    QTest::newRow("clamped below") << local << false << gain << Args { i(-1000) } << QStringList()
                                   << QStringList { "65536 out/3/gain" } << QVariantList { -40.0 };
    // The limit is the slot's own: 40 ends at 15 here, while an output gain would end at 20.
    QTest::newRow("eq gain clamped to its own limits")
        << local << false << "/vossa/machine/65536/in/1/eq/2/gain" << Args { f(40) } << QStringList()
        << QStringList { "65536 in/1/eq/2/gain" } << QVariantList { 15.0 };
    // NaN is neither above nor below a limit, so clamping has no answer for it. It has to be
    // refused, and the gain keeps its 0.
    QTest::newRow("not a number") << local << false << gain
                                  << Args { f(std::numeric_limits<double>::quiet_NaN()) }
                                  << QStringList { error(gain, "value out of range") }
                                  << QStringList { "65536 out/3/gain" } << QVariantList { 0.0 };
    QTest::newRow("text for a number")
        << local << false << gain << Args { s("loud") } << QStringList { error(gain, "wrong type") }
        << QStringList { "65536 out/3/gain" } << QVariantList { 0.0 };
    // Two good numbers are still refused, as the slot takes one. Neither of them is written.
    QTest::newRow("two arguments") << local << false << gain << Args { f(1), f(2) }
                                   << QStringList { error(gain, "wrong type") }
                                   << QStringList { "65536 out/3/gain" } << QVariantList { 0.0 };
    QTest::newRow("bool T") << local << false << "/vossa/machine/65536/out/1/polarity" << Args { b(true) }
                            << QStringList() << QStringList { "65536 out/1/polarity" }
                            << QVariantList { true };
    // A switch takes T, the integer 1 or the float 1. Other numbers, such as 2 or 0.5, are out of
    // range and are not rounded to a boolean, and text is the wrong type.
    QTest::newRow("bool as 1") << local << false << "/vossa/machine/65536/out/1/polarity" << Args { i(1) }
                               << QStringList() << QStringList { "65536 out/1/polarity" }
                               << QVariantList { true };
    QTest::newRow("bool as 2") << local << false << "/vossa/machine/65536/out/1/polarity" << Args { i(2) }
                               << QStringList { error(
                                      "/vossa/machine/65536/out/1/polarity", "value out of range") }
                               << QStringList { "65536 out/1/polarity" } << QVariantList { false };
    QTest::newRow("bool as float 1") << local << false << "/vossa/machine/65536/out/1/polarity"
                                     << Args { f(1) } << QStringList()
                                     << QStringList { "65536 out/1/polarity" } << QVariantList { true };
    QTest::newRow("bool as float 0.5")
        << local << false << "/vossa/machine/65536/out/1/polarity" << Args { f(0.5) }
        << QStringList { error("/vossa/machine/65536/out/1/polarity", "value out of range") }
        << QStringList { "65536 out/1/polarity" } << QVariantList { false };
    QTest::newRow("bool as text") << local << false << "/vossa/machine/65536/out/1/polarity"
                                  << Args { s("on") }
                                  << QStringList { error(
                                         "/vossa/machine/65536/out/1/polarity", "wrong type") }
                                  << QStringList { "65536 out/1/polarity" } << QVariantList { false };
    // A slot with a fixed set of choices is written by the text of the choice. Text of the right
    // type that is not in the set is "value out of range", not "wrong type".
    QTest::newRow("choice") << local << false << "/vossa/machine/65536/out/2/source" << Args { s("DSP C") }
                            << QStringList() << QStringList { "65536 out/2/source" }
                            << QVariantList { "DSP C" };
    QTest::newRow("unknown choice") << local << false << "/vossa/machine/65536/out/2/source"
                                    << Args { s("DSP Z") }
                                    << QStringList { error(
                                           "/vossa/machine/65536/out/2/source", "value out of range") }
                                    << QStringList() << QVariantList();
    QTest::newRow("name") << local << false << "/vossa/machine/65536/name" << Args { s("Stage L") }
                          << QStringList() << QStringList { "65536 name" } << QVariantList { "Stage L" };
    // A name that is too long is refused whole and not cut, so the machine keeps the name it had.
    QTest::newRow("name too long") << local << false << "/vossa/machine/65536/name"
                                   << Args { s("A name far too long") }
                                   << QStringList { error("/vossa/machine/65536/name", "text too long") }
                                   << QStringList { "65536 name" } << QVariantList { "Machine 1" };
    // A meter can be asked for and followed, but it is measured by the machine, so a write gets an
    // answer of its own, "not writable", unlike a path that does not exist.
    QTest::newRow("meter is read-only")
        << local << false << "/vossa/machine/65536/out/1/meter" << Args { f(0) }
        << QStringList { error("/vossa/machine/65536/out/1/meter", "not writable") } << QStringList()
        << QVariantList();
    // The slot exists on the machine, as the value read back shows, yet the handler answers as if
    // it did not. A group's values reach their members through /vossa/group, and a direct write
    // would leave the member at odds with its group.
    QTest::newRow("group slots only through the group")
        << local << false << "/vossa/machine/65536/in/2/group/1/gain" << Args { f(3) }
        << QStringList { error("/vossa/machine/65536/in/2/group/1/gain", "unknown path") }
        << QStringList { "65536 in/2/group/1/gain" } << QVariantList { 0.0 };
    QTest::newRow("unknown handle") << local << false << "/vossa/machine/4/out/1/gain" << Args { f(0) }
                                    << QStringList { error("/vossa/machine/4/out/1/gain", "unknown machine") }
                                    << QStringList() << QVariantList();
    // The digits after the plus sign name a session machine, so this row fails if the sign is read
    // as part of the number.
    QTest::newRow("handle not a number")
        << local << false << "/vossa/machine/+65536/out/1/gain" << Args()
        << QStringList { error("/vossa/machine/+65536/out/1/gain", "unknown machine") } << QStringList()
        << QVariantList();
    // The device is known but not in the session, and the answer says so, unlike "unknown machine"
    // for handle 4. Asking is refused as well as writing.
    QTest::newRow("device not in the session is not asked")
        << local << false << "/vossa/machine/300/out/1/gain" << Args()
        << QStringList { error("/vossa/machine/300/out/1/gain", "not in the session") } << QStringList()
        << QVariantList();
    QTest::newRow("device not in the session is not written")
        << local << false << "/vossa/machine/300/name" << Args { s("HIJACK") }
        << QStringList { error("/vossa/machine/300/name", "not in the session") }
        << QStringList { "300 name" } << QVariantList { "" };
    // Outputs start muted. The two session machines are opened and the orphan still reads true, so
    // the star does not reach it, and no error is sent for it either.
    QTest::newRow("star leaves devices not in the session alone")
        << local << false << "/vossa/machine/*/out/1/mute" << Args { b(false) } << QStringList()
        << QStringList { "65536 out/1/mute", "65537 out/1/mute", "300 out/1/mute" }
        << QVariantList { false, false, true };
    // Naming 300 in a pattern does not bring it in: it is passed over without an error, while the
    // plain address of the same device is refused with one.
    QTest::newRow("handles in braces")
        << local << false << "/vossa/machine/{65536,65537,300}/out/1/polarity" << Args()
        << QStringList { "/vossa/machine/65536/out/1/polarity ,F", "/vossa/machine/65537/out/1/polarity ,F" }
        << QStringList() << QVariantList();
    // The question mark stands for one character, so 6553? takes in both 65536 and 65537.
    QTest::newRow("question mark in the handle")
        << local << false << "/vossa/machine/6553?/out/2/gain" << Args { f(-2) } << QStringList()
        << QStringList { "65536 out/2/gain", "65537 out/2/gain" } << QVariantList { -2.0, -2.0 };
    // Outputs 1 and 4 are read as well, to show that the range stops at its ends: they keep the
    // mute they started with.
    QTest::newRow("range in the path")
        << local << false << "/vossa/machine/65537/out/[2-3]/mute" << Args { b(false) } << QStringList()
        << QStringList { "65537 out/1/mute", "65537 out/2/mute", "65537 out/3/mute", "65537 out/4/mute" }
        << QVariantList { true, false, false, true };
    QTest::newRow("star within an element stays in it")
        << local << false << "/vossa/machine/65537/out/*" << Args()
        << QStringList { error("/vossa/machine/65537/out/*", "unknown path") } << QStringList()
        << QVariantList();
    // A broken pattern is refused before it is matched, so nothing is written, not even to a
    // machine whose handle begins with those digits.
    QTest::newRow("unclosed bracket")
        << local << false << "/vossa/machine/[6553/out/1/gain" << Args { f(-3) }
        << QStringList { error("/vossa/machine/[6553/out/1/gain", "unknown path") }
        << QStringList { "65536 out/1/gain" } << QVariantList { 0.0 };
    // Names come from the machines, and the element may hold a space. Proc's output 4 is read too,
    // to show that the write went to one machine alone.
    QTest::newRow("machine by name") << local << false << "/vossa/name/Machine 2/out/4/gain" << Args { f(-5) }
                                     << QStringList()
                                     << QStringList { "65537 out/4/gain", "65536 out/4/gain" }
                                     << QVariantList { -5.0, 0.0 };
    // The answer repeats the address as it was asked, by name and not by handle, so a client can
    // match it to its own control.
    QTest::newRow("machine by name asked")
        << local << false << "/vossa/name/Machine 1/out/3/gain" << Args()
        << QStringList { "/vossa/name/Machine 1/out/3/gain ,f 0" } << QStringList() << QVariantList();
    QTest::newRow("unknown name") << local << false << "/vossa/name/Nobody/out/3/gain" << Args()
                                  << QStringList { error("/vossa/name/Nobody/out/3/gain", "unknown machine") }
                                  << QStringList() << QVariantList();
    QTest::newRow("output shelf") << local << false << "/vossa/machine/65536/out/2/low_shelf/gain"
                                  << Args { f(4) } << QStringList()
                                  << QStringList { "65536 out/2/low_shelf/gain" } << QVariantList { 4.0 };
    // With /norm at the end the number is a place along the control from 0 to 1. The fader's
    // lowest stretch runs from -40 dB at 0 to -20 dB at 0.33, so 0.165, half of it, gives -30.
    QTest::newRow("gain by its fader's travel")
        << local << false << "/vossa/machine/65536/out/3/gain/norm" << Args { f(0.165) } << QStringList()
        << QStringList { "65536 out/3/gain" } << QVariantList { -30.0 };
    // A place beyond 1 is held at the end of the travel, as a plain gain is held at its limit,
    // which gives 20 and not an error.
    QTest::newRow("fader's travel past its end")
        << local << false << "/vossa/machine/65536/out/3/gain/norm" << Args { f(1.5) } << QStringList()
        << QStringList { "65536 out/3/gain" } << QVariantList { 20.0 };
    QTest::newRow("fader's travel asked")
        << local << false << "/vossa/machine/65536/out/3/gain/norm" << Args()
        << QStringList { "/vossa/machine/65536/out/3/gain/norm ,f 0.66" } << QStringList() << QVariantList();
    // One place sent to two machines, as an integer: 0 is the low end of the axis, which is 10.
    QTest::newRow("frequency along the graph's axis")
        << local << false << "/vossa/machine/{65536,65537}/in/1/eq/2/freq/norm" << Args { i(0) }
        << QStringList() << QStringList { "65536 in/1/eq/2/freq", "65537 in/1/eq/2/freq" }
        << QVariantList { 10.0, 10.0 };
    // A switch has no travel, so the address with /norm does not exist, though the one without it
    // does.
    QTest::newRow("no travel for a switch")
        << local << false << "/vossa/machine/65536/out/1/mute/norm" << Args { f(1) }
        << QStringList { error("/vossa/machine/65536/out/1/mute/norm", "unknown path") } << QStringList()
        << QVariantList();
    // A preset takes two strings, its name and its variant, in one message, so an output is not
    // left with the name of one and the variant of another.
    QTest::newRow("loudspeaker preset")
        << local << false << "/vossa/machine/65536/out/3/preset" << Args { s("V12"), s("FULL RANGE") }
        << QStringList() << QStringList { "65536 out/3/preset" } << QVariantList { "V12 FULL RANGE" };
    // The preset exists but cannot go on this output, which has its own reason, apart from
    // "unknown preset" in the next row. The output keeps the preset it had.
    QTest::newRow("loudspeaker preset that does not fit")
        << local << false << "/vossa/machine/65536/out/2/preset" << Args { s("V12"), s("BI-AMP") }
        << QStringList { error("/vossa/machine/65536/out/2/preset", "preset does not fit") }
        << QStringList { "65536 out/2/preset" } << QVariantList { "FLAT MONO" };
    QTest::newRow("unknown loudspeaker preset")
        << local << false << "/vossa/machine/65536/out/1/preset" << Args { s("V12"), s("NONE SUCH") }
        << QStringList { error("/vossa/machine/65536/out/1/preset", "unknown preset") } << QStringList()
        << QVariantList();
    QTest::newRow("loudspeaker preset asked")
        << local << false << "/vossa/machine/65537/out/4/preset" << Args()
        << QStringList { "/vossa/machine/65537/out/4/preset ,ss FLAT MONO" } << QStringList()
        << QVariantList();
    // ArcoS has four outputs, so output 5 is a path this machine lacks, though the same path is
    // good on Proc.
    QTest::newRow("unknown slot") << local << false << "/vossa/machine/65537/out/5/gain" << Args { f(0) }
                                  << QStringList { error("/vossa/machine/65537/out/5/gain", "unknown path") }
                                  << QStringList() << QVariantList();
    // The slot holds a record, which has no form among the OSC arguments used here, so it is
    // hidden as an unknown path.
    QTest::newRow("record slot") << local << false << "/vossa/machine/65536/overlays" << Args()
                                 << QStringList { error("/vossa/machine/65536/overlays", "unknown path") }
                                 << QStringList() << QVariantList();
    QTest::newRow("outside the address space")
        << local << false << "/mixer/1/fader" << Args { f(0) }
        << QStringList { error("/mixer/1/fader", "unknown path") } << QStringList() << QVariantList();
    // An empty element is not skipped: "/vossa//machine" is not read as "/vossa/machine".
    QTest::newRow("empty elements") << local << false << "/vossa//machine" << Args()
                                    << QStringList { error("/vossa//machine", "unknown path") }
                                    << QStringList() << QVariantList();
    QTest::newRow("every session machine muted")
        << local << false << "/vossa/machine/*/mute_all" << Args { b(true) } << QStringList()
        << QStringList { "65536 mute_all", "65537 mute_all" } << QVariantList { true, true };
    QTest::newRow("every session machine asked")
        << local << false << "/vossa/machine/*/out/1/polarity" << Args()
        << QStringList { "/vossa/machine/65536/out/1/polarity ,F", "/vossa/machine/65537/out/1/polarity ,F" }
        << QStringList() << QVariantList();
    // Output 5 exists on Proc but not on Amp. A pattern that fits at least one machine is carried
    // out there, with no error for the others.
    QTest::newRow("star skips the machines without the slot")
        << local << false << "/vossa/machine/*/out/5/gain" << Args { f(-3) } << QStringList()
        << QStringList { "65536 out/5/gain" } << QVariantList { -3.0 };
    // Read-only stops writes with a reason of its own. Questions are still answered, as the next
    // row shows.
    QTest::newRow("read-only") << local << true << gain << Args { f(-6) }
                               << QStringList { error(gain, "read-only") }
                               << QStringList { "65536 out/3/gain" } << QVariantList { 0.0 };
    QTest::newRow("read-only still answers")
        << local << true << gain << Args() << QStringList { gain + " ,f 0" } << QStringList()
        << QVariantList();
    // A sender the filter turns away gets no reply at all, not even an error, and its write is
    // dropped.
    QTest::newRow("peer not allowed gets nothing")
        << "10.1.2.3" << false << gain << Args { f(-6) } << QStringList()
        << QStringList { "65536 out/3/gain" } << QVariantList { 0.0 };
    // The write goes to the group and from there into the slot kept for group 1 on its member,
    // input 2 of Proc. Both places are read, so a group that changes without passing the value on
    // fails the row.
    QTest::newRow("group gain reaches the member input")
        << local << false << "/vossa/group/1/gain" << Args { f(-4) } << QStringList()
        << QStringList { "group 1 gain", "65536 in/2/group/1/gain" } << QVariantList { -4.0, -4.0 };
    QTest::newRow("group gain clamped")
        << local << false << "/vossa/group/1/gain" << Args { f(99) } << QStringList()
        << QStringList { "group 1 gain" } << QVariantList { 20.0 };
    QTest::newRow("group mute") << local << false << "/vossa/group/1/mute" << Args { b(true) }
                                << QStringList() << QStringList { "group 1 mute", "65536 in/2/group/1/mute" }
                                << QVariantList { true, true };
    QTest::newRow("group name asked")
        << local << false << "/vossa/group/1/name" << Args()
        << QStringList { "/vossa/group/1/name ,s Group 1" } << QStringList() << QVariantList();
    // Nine characters are taken and eleven, in the next row, are refused. Text that is too wide is
    // not cut, and the group keeps its name.
    QTest::newRow("group name as wide as the devices keep it")
        << local << false << "/vossa/group/1/name" << Args { s("Front 123") } << QStringList()
        << QStringList { "group 1 name" } << QVariantList { "Front 123" };
    QTest::newRow("group name wider than the devices keep it")
        << local << false << "/vossa/group/1/name" << Args { s("Front fills") }
        << QStringList { error("/vossa/group/1/name", "text too long") } << QStringList { "group 1 name" }
        << QVariantList { "Group 1" };
    QTest::newRow("group eq cell") << local << false << "/vossa/group/1/eq/3/gain" << Args { f(6) }
                                   << QStringList()
                                   << QStringList { "group 1 eq/3/gain", "65536 in/2/group/1/eq/3/gain" }
                                   << QVariantList { 6.0, 6.0 };
    QTest::newRow("group shelf clamped")
        << local << false << "/vossa/group/1/low_shelf/2/gain" << Args { f(40) } << QStringList()
        << QStringList { "group 1 low_shelf/2/gain" } << QVariantList { 15.0 };
    QTest::newRow("group high shelf enabled")
        << local << false << "/vossa/group/1/fir_high_shelf/enable" << Args { b(true) } << QStringList()
        << QStringList { "group 1 fir_high_shelf/enable" } << QVariantList { true };
    // A group has fewer equaliser cells than seven, so the path is unknown; numbers in a path are
    // not brought into range the way values are.
    QTest::newRow("group eq cell 7") << local << false << "/vossa/group/1/eq/7/gain" << Args { f(6) }
                                     << QStringList { error("/vossa/group/1/eq/7/gain", "unknown path") }
                                     << QStringList() << QVariantList();
    QTest::newRow("group bypass") << local << false << "/vossa/group/1/bypass" << Args { b(true) }
                                  << QStringList() << QStringList { "group 1 bypass" }
                                  << QVariantList { true };
    QTest::newRow("group bypass asked")
        << local << false << "/vossa/group/1/bypass" << Args() << QStringList { "/vossa/group/1/bypass ,F" }
        << QStringList() << QVariantList();
    // The member's path ends in handle and input, here input 3 of Amp. Input 2 of Proc is read
    // back too, as joining must not replace the members already there.
    QTest::newRow("group member joins")
        << local << false << "/vossa/group/1/member/65537/3" << Args { b(true) } << QStringList()
        << QStringList { "group 1 member/65537/3", "group 1 member/65536/2" } << QVariantList { true, true };
    QTest::newRow("group member asked")
        << local << false << "/vossa/group/1/member/65536/2" << Args()
        << QStringList { "/vossa/group/1/member/65536/2 ,T" } << QStringList() << QVariantList();
    // For membership a device outside the session counts as an unknown machine, not as "not in the
    // session", the answer its own address gets.
    QTest::newRow("group member outside the session")
        << local << false << "/vossa/group/1/member/300/1" << Args { b(true) }
        << QStringList { error("/vossa/group/1/member/300/1", "unknown machine") } << QStringList()
        << QVariantList();
    // The machine is known but has no input 5, so the fault lies in the path.
    QTest::newRow("group member input 5 of an amplifier")
        << local << false << "/vossa/group/1/member/65537/5" << Args { b(true) }
        << QStringList { error("/vossa/group/1/member/65537/5", "unknown path") } << QStringList()
        << QVariantList();
    QTest::newRow("group gain by its fader's travel")
        << local << false << "/vossa/group/1/gain/norm" << Args { f(0.66) } << QStringList()
        << QStringList { "group 1 gain" } << QVariantList { 0.0 };
    // Group 2 could exist but does not yet, which is "unknown group". Number 13 in the next row is
    // past the numbers a group can have, so there the path itself is unknown.
    QTest::newRow("group that does not exist")
        << local << false << "/vossa/group/2/gain" << Args { f(0) }
        << QStringList { error("/vossa/group/2/gain", "unknown group") } << QStringList() << QVariantList();
    QTest::newRow("group number 13") << local << false << "/vossa/group/13/gain" << Args()
                                     << QStringList { error("/vossa/group/13/gain", "unknown path") }
                                     << QStringList() << QVariantList();
    QTest::newRow("group field unknown")
        << local << false << "/vossa/group/1/eq" << Args()
        << QStringList { error("/vossa/group/1/eq", "unknown path") } << QStringList() << QVariantList();
    // The system's switch is read together with the one on both machines, since muting must reach
    // the machines and not just set the switch.
    QTest::newRow("mute all") << local << false << "/vossa/system/mute_all" << Args { b(true) }
                              << QStringList()
                              << QStringList { "system mute_all", "65536 mute_all", "65537 mute_all" }
                              << QVariantList { true, true, true };
    QTest::newRow("mute all as text") << local << false << "/vossa/system/mute_all" << Args { s("yes") }
                                      << QStringList { error("/vossa/system/mute_all", "wrong type") }
                                      << QStringList { "system mute_all" } << QVariantList { false };
    QTest::newRow("network asked") << local << false << "/vossa/system/network" << Args()
                                   << QStringList { "/vossa/system/network ,T" } << QStringList()
                                   << QVariantList();
    // An accepted subscription gets no reply, so the empty list here means success. The rows below
    // that are refused name /vossa/subscribe in the error, not the address that was asked for.
    QTest::newRow("subscribe") << local << false << "/vossa/subscribe"
                               << Args { s("/vossa/machine/*/out/3/gain") } << QStringList() << QStringList()
                               << QVariantList();
    QTest::newRow("subscribe without address")
        << local << false << "/vossa/subscribe" << Args { i(3) }
        << QStringList { error("/vossa/subscribe", "wrong type") } << QStringList() << QVariantList();
    QTest::newRow("subscribe outside the address space")
        << local << false << "/vossa/subscribe" << Args { s("/other/thing") }
        << QStringList { error("/vossa/subscribe", "unknown path") } << QStringList() << QVariantList();
    QTest::newRow("subscribe with a pattern")
        << local << false << "/vossa/subscribe" << Args { s("/vossa/machine/{65536,65537}/out/[1-4]/mute") }
        << QStringList() << QStringList() << QVariantList();
    QTest::newRow("subscribe by name")
        << local << false << "/vossa/subscribe" << Args { s("/vossa/name/Machine 1/out/*/gain") }
        << QStringList() << QStringList() << QVariantList();
    // A subscription is refused if its address could not fit anything on any model. That is told
    // apart from an address that merely matches nothing at present.
    QTest::newRow("subscribe to a slot no model has")
        << local << false << "/vossa/subscribe" << Args { s("/vossa/machine/*/out/1/loudness") }
        << QStringList { error("/vossa/subscribe", "unknown path") } << QStringList() << QVariantList();
    QTest::newRow("subscribe to a handle that is no number")
        << local << false << "/vossa/subscribe" << Args { s("/vossa/machine/abc/out/1/gain") }
        << QStringList { error("/vossa/subscribe", "unknown path") } << QStringList() << QVariantList();
    QTest::newRow("subscribe to a kind that does not exist")
        << local << false << "/vossa/subscribe" << Args { s("/vossa/mixer/1") }
        << QStringList { error("/vossa/subscribe", "unknown path") } << QStringList() << QVariantList();
    QTest::newRow("subscribe to group 13")
        << local << false << "/vossa/subscribe" << Args { s("/vossa/group/13/gain") }
        << QStringList { error("/vossa/subscribe", "unknown path") } << QStringList() << QVariantList();
    QTest::newRow("subscribe with an unclosed brace")
        << local << false << "/vossa/subscribe" << Args { s("/vossa/machine/{1,2/out/1/gain") }
        << QStringList { error("/vossa/subscribe", "unknown path") } << QStringList() << QVariantList();
    // The second argument is the lease. Zero seconds would end at once and is refused, not read as
    // a lease without end.
    QTest::newRow("subscribe for no time")
        << local << false << "/vossa/subscribe" << Args { s("/vossa/machines"), i(0) }
        << QStringList { error("/vossa/subscribe", "value out of range") } << QStringList() << QVariantList();
    // The third argument is the port that changes are sent to. A UDP port ends at 65535, so 70000
    // must be refused and not cut down to 16 bits.
    QTest::newRow("subscribe with a bad port")
        << local << false << "/vossa/subscribe" << Args { s("/vossa/machines"), i(5), i(70000) }
        << QStringList { error("/vossa/subscribe", "value out of range") } << QStringList() << QVariantList();
    // Cancelling something that was not subscribed is reported, so a client learns that its
    // address did not match one it holds.
    QTest::newRow("unsubscribe unknown")
        << local << false << "/vossa/unsubscribe" << Args { s("/vossa/machines") }
        << QStringList { error("/vossa/unsubscribe", "unknown path") } << QStringList() << QVariantList();
}

// Runs one row: request, replies, then values. No waiting is needed, as the handler replies before
// handle() returns and an offline machine takes a write at once.
void TstOscHandler::requests()
{
    QFETCH(QString, peer);
    QFETCH(bool, readOnly);
    QFETCH(QString, address);
    QFETCH(QVector<OscArgument>, arguments);
    QFETCH(QStringList, expectedReplies);
    QFETCH(QStringList, targets);
    QFETCH(QVariantList, expectedValues);

    m_handler->setReadOnly(readOnly);
    // Made before the request, or replies sent from within handle() would be missed.
    QSignalSpy spy(m_handler.get(), &OscRequestHandler::reply);
    // The row sets the sender's address, while the port stays that of m_peer.
    m_handler->handle(OscPeer { QHostAddress(peer), m_peer.port }, OscMessage { address, arguments });
    // Joined to one text, so a failure prints the whole lists and not just the first entry that
    // differs.
    QCOMPARE(replies(spy).join(QLatin1Char('\n')), expectedReplies.join(QLatin1Char('\n')));
    for (int n = 0; n < targets.size(); ++n)
        QCOMPARE(valueOf(targets.at(n)), expectedValues.at(n));
}

// Snapshots: the list, a recall within a scope into the session's machines,
// and the refusals. The snapshot "Show" holds out/3/gain at -6 on both
// session machines; both are at 0 when the request comes.
void TstOscHandler::snapshots_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QVector<OscArgument>>("arguments");
    QTest::addColumn<QStringList>("expectedReplies");
    // One number for both machines: snapshots() checks Proc and Amp against it, so a recall that
    // reaches only one of them fails.
    QTest::addColumn<double>("gainAfter");
    using Args = QVector<OscArgument>;
    const QString recall = QStringLiteral("/vossa/snapshot/recall");
    const QString list = QStringLiteral("/vossa/snapshot/list");
    // The list comes as one message with a string for each snapshot, not as one message each like
    // the list of machines.
    QTest::newRow("list") << false << list << Args() << QStringList{list + " ,ss Show Soundcheck"} << 0.0;
    QTest::newRow("list read-only") << true << list << Args() << QStringList{list + " ,ss Show Soundcheck"} << 0.0;
    QTest::newRow("list with an argument") << false << list << Args{s("x")}
                                           << QStringList{error(list, "wrong type")} << 0.0;
    // The reply names the snapshot and gives a count: 2 here, as the one stored gain that differs
    // is put back on two machines.
    QTest::newRow("recall") << false << recall << Args{s("Show")} << QStringList{recall + " ,si Show 2"} << -6.0;
    QTest::newRow("recall gains") << false << recall << Args{s("Show"), s("gains")}
                                  << QStringList{recall + " ,si Show 2"} << -6.0;
    // The gain lies outside this scope, so the recall succeeds with a count of 0 and both machines
    // stay at 0. That is not an error.
    QTest::newRow("recall eq only") << false << recall << Args{s("Show"), s("eq")}
                                    << QStringList{recall + " ,si Show 0"} << 0.0;
    QTest::newRow("read-only") << true << recall << Args{s("Show")} << QStringList{error(recall, "read-only")}
                               << 0.0;
    QTest::newRow("unknown snapshot") << false << recall << Args{s("Encore")}
                                      << QStringList{error(recall, "unknown snapshot")} << 0.0;
    // Scopes are listed with commas between them. One unknown word refuses the request as a whole,
    // even beside a known one.
    QTest::newRow("unknown scope") << false << recall << Args{s("Show"), s("eq,everything")}
                                   << QStringList{error(recall, "unknown scope")} << 0.0;
    QTest::newRow("no name") << false << recall << Args() << QStringList{error(recall, "wrong type")} << 0.0;
    QTest::newRow("name as number") << false << recall << Args{i(1)} << QStringList{error(recall, "wrong type")}
                                    << 0.0;
    QTest::newRow("three arguments") << false << recall << Args{s("Show"), s("eq"), s("x")}
                                     << QStringList{error(recall, "wrong type")} << 0.0;
    // The name has 65 characters and is in no snapshot, so the answer shows that its length is
    // checked before it is looked up.
    QTest::newRow("name too long") << false << recall << Args{s(QString(65, QLatin1Char('x')))}
                                   << QStringList{error(recall, "text too long")} << 0.0;
    QTest::newRow("unknown request") << false << "/vossa/snapshot/take" << Args{s("Show")}
                                     << QStringList{error("/vossa/snapshot/take", "unknown path")} << 0.0;
}

// Both snapshots are taken here and not in init(), because they must hold a gain of -6 that is
// then changed back, so that a recall can be seen.
void TstOscHandler::snapshots()
{
    QFETCH(bool, readOnly);
    QFETCH(QString, address);
    QFETCH(QVector<OscArgument>, arguments);
    QFETCH(QStringList, expectedReplies);
    QFETCH(double, gainAfter);

    Machine *proc = m_system->machineMap().value(Proc);
    Machine *amp = m_system->machineMap().value(Amp);
    for (Machine *m : {proc, amp})
        m->outputList().at(2)->gain()->actionSet(-6.0);
    QVERIFY(m_system->actionTakeSnapshot(QStringLiteral("Show")));
    // Taken of Amp alone, to give the list a second entry. The rows recall "Show" and not this
    // one.
    QVERIFY(m_system->actionTakeSnapshot(QStringLiteral("Soundcheck"), {Amp}));
    // Back to 0 before the request: a refused recall, or one whose scope leaves gains out, has to
    // end at 0, and a good one at -6.
    for (Machine *m : {proc, amp})
        m->outputList().at(2)->gain()->actionSet(0.0);

    m_handler->setReadOnly(readOnly);
    QSignalSpy spy(m_handler.get(), &OscRequestHandler::reply);
    m_handler->handle(m_peer, OscMessage{address, arguments});
    QCOMPARE(replies(spy).join(QLatin1Char('\n')), expectedReplies.join(QLatin1Char('\n')));
    QCOMPARE(valueOf("65536 out/3/gain").toDouble(), gainAfter);
    QCOMPARE(valueOf("65537 out/3/gain").toDouble(), gainAfter);
    // The orphan is in no snapshot and nothing reaches it.
    QCOMPARE(m_system->orphanMap().value(Orphan)->parameter("out/3/gain")->value().toDouble(), 0.0);
}

// A change of a followed value reaches the subscriber, whoever made it;
// once the lease ends without renewal nothing more goes out.
void TstOscHandler::subscriptionFollowsChangesUntilLeaseEnds()
{
    // The lease is the third part of the subscribe request: 20 lease seconds of 50 ms, one second
    // in all.
    QSignalSpy spy(m_handler.get(), &OscRequestHandler::reply);
    const QString pattern = QStringLiteral("/vossa/machine/*/out/3/gain");
    m_handler->handle(m_peer, OscMessage { "/vossa/subscribe", { s(pattern), i(20) } });
    // The star fits both session machines and not the orphan, hence two watches.
    QTRY_VERIFY(m_handler->subscriptions()->watchCount() == 2);

    // Set as a view would set it and not by OSC, on one of the two watched machines, so just one
    // message may come.
    m_system->machineMap().value(Amp)->outputList().at(2)->gain()->actionSet(-2.5);
    QCOMPARE(replies(spy), QStringList { "/vossa/machine/65537/out/3/gain ,f -2.5" });
    QCOMPARE(m_handler->subscriptions()->describe(), QStringList { "127.0.0.1:50000 " + pattern });

    // Renewed before its end, the lease goes on; left alone, it ends.
    QTest::qWait(m_timing.leaseSecondMs * 10);
    // Sent half a second after the first, when half of the lease is left, so it now ends 1.5 s
    // after the start.
    m_handler->handle(m_peer, OscMessage { "/vossa/subscribe", { s(pattern), i(20) } });
    // 14 * 50 = 700 ms more brings the test to 1.2 s, past the first end at 1 s and before the
    // renewed one at 1.5 s. One subscription still there proves both that the renewal counted and
    // that it did not add a second.
    QTest::qWait(m_timing.leaseSecondMs * 14);
    QCOMPARE(m_handler->subscriptions()->count(), 1);
    QTRY_COMPARE(m_handler->subscriptions()->count(), 0);
    // With the lease gone its watches must go too, or later changes would still cost work and
    // could still be sent.
    QTRY_COMPARE(m_handler->subscriptions()->watchCount(), 0);
    spy.clear();
    m_system->machineMap().value(Amp)->outputList().at(2)->gain()->actionSet(-1);
    QCOMPARE(spy.count(), 0);

    // Changes can go to another port of the sender's host.
    m_handler->handle(m_peer, OscMessage { "/vossa/subscribe", { s(pattern), i(4), i(9211) } });
    // This lease is 4 * 50 = 200 ms, so the change below has to follow soon after.
    QTRY_VERIFY(m_handler->subscriptions()->watchCount() == 2);
    m_system->machineMap().value(Proc)->outputList().at(2)->gain()->actionSet(-7);
    QCOMPARE(spy.count(), 1);
    // The cast is needed because QCOMPARE() wants the same type on both sides.
    QCOMPARE(spy.first().first().value<OscPeer>().port, quint16(9211));
    QCOMPARE(spy.first().first().value<OscPeer>().address, m_peer.address);
}

// Patterns follow what they match, by handle or by name, and never a
// device that is not in the session; a renamed machine leaves a name pattern.
void TstOscHandler::patternsFollowTheSessionOnly()
{
    // Two patterns of different kinds are held at once, so that their watches and the addresses
    // they answer with can be told apart.
    QSignalSpy spy(m_handler.get(), &OscRequestHandler::reply);
    m_handler->handle(
        m_peer, OscMessage { "/vossa/subscribe", { s("/vossa/machine/{65537,300}/out/[23]/gain"), i(100) } });
    m_handler->handle(
        m_peer, OscMessage { "/vossa/subscribe", { s("/vossa/name/Machine ?/out/4/gain"), i(100) } });
    // Outputs 2 and 3 of Amp make two watches, with 300 passed over, and output 4 of both machines
    // named "Machine ?" makes two more.
    QTRY_COMPARE(m_handler->subscriptions()->watchCount(), 4);
    QCOMPARE(replies(spy), QStringList());

    Machine *proc = m_system->machineMap().value(Proc);
    Machine *amp = m_system->machineMap().value(Amp);
    // Of the four changes below two are followed: Amp's output 2 by handle and Proc's output 4 by
    // name. Proc's output 2 fits neither pattern, and the orphan is not in the session.
    amp->outputList().at(1)->gain()->actionSet(-2);
    proc->outputList().at(3)->gain()->actionSet(-4);
    proc->outputList().at(1)->gain()->actionSet(-1);
    m_system->orphanMap().value(Orphan)->applyDeviceValue(QStringLiteral("out/2/gain"), QVariant(-9.0));
    QCOMPARE(replies(spy),
        (QStringList { "/vossa/machine/65537/out/2/gain ,f -2", "/vossa/name/Machine 1/out/4/gain ,f -4" }));
    // The orphan must not be asked for values either, not just kept out of the messages.
    QVERIFY(m_system->orphanMap().value(Orphan)->remoteSubscriptions().isEmpty());

    spy.clear();
    // "Stage" no longer fits "Machine ?", so Proc's watch goes and three are left. The watches
    // follow the new name with a delay, hence the wait before the next changes.
    proc->parameter(QStringLiteral("name"))->setValue(QStringLiteral("Stage"));
    QTRY_COMPARE(m_handler->subscriptions()->watchCount(), 3);
    proc->outputList().at(3)->gain()->actionSet(-6);
    amp->outputList().at(3)->gain()->actionSet(-3);
    QCOMPARE(replies(spy), QStringList { "/vossa/name/Machine 2/out/4/gain ,f -3" });

    // A controller's fader follows the value as its place along the view's fader.
    spy.clear();
    m_handler->handle(m_peer, OscMessage { "/vossa/subscribe", { s("/vossa/group/1/gain/norm"), i(100) } });
    m_handler->handle(
        m_peer, OscMessage { "/vossa/subscribe", { s("/vossa/machine/65537/out/1/gain/norm"), i(100) } });
    // The two /norm addresses add one watch each to the three left.
    QTRY_COMPARE(m_handler->subscriptions()->watchCount(), 5);
    amp->outputList().at(0)->gain()->actionSet(-20);
    m_system->groupMap().value(0)->gain()->actionSet(10);
    // -20 dB lies at 0.33 of the fader. 10 dB lies half way between 0 dB at 0.66 and the top at 1,
    // which is 0.83.
    QCOMPARE(replies(spy),
        (QStringList { "/vossa/machine/65537/out/1/gain/norm ,f 0.33", "/vossa/group/1/gain/norm ,f 0.83" }));
}

// The normalised form follows the views' controls point for point (the
// gain fader's and the delay slider's scales of ui/volume.js, whose own
// test holds the same figures), both ways.
void TstOscHandler::taperFollowsTheViews_data()
{
    // Each row is used both ways, so a value must have one place and that place must lead back to
    // it; a value outside the limits would not.
    QTest::addColumn<QString>("path");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("norm");

    // The fader is made of straight stretches between marks: -40 dB at 0, -20 at 0.33, 0 at 0.66
    // and 20 at 1. Its middle, 0.5, is 0.17 / 0.33 or 17/33 of the way from -20 to 0, about -9.7
    // dB.
    QTest::newRow("fader bottom") << "out/1/gain" << -40.0 << 0.0;
    QTest::newRow("-30 dB") << "out/1/gain" << -30.0 << 0.165;
    QTest::newRow("-20 dB") << "in/2/gain" << -20.0 << 0.33;
    QTest::newRow("0 dB") << "out/1/gain" << 0.0 << 0.66;
    // Half way along the fader: between its -20 and 0 dB marks.
    QTest::newRow("fader's middle") << "out/1/gain" << (-20.0 + 20.0 * 17 / 33) << 0.5;
    QTest::newRow("10 dB") << "out/1/gain" << 10.0 << 0.83;
    QTest::newRow("group gain") << "gain" << 0.0 << 0.66;
    QTest::newRow("delay half way") << "out/1/delay" << 499.0 << 0.5;
    QTest::newRow("lowest frequency") << "in/1/eq/1/freq" << 10.0 << 0.0;
    QTest::newRow("highest frequency") << "in/1/eq/1/freq" << 25585.0 << 1.0;
    // An equaliser gain has 0 in the middle of its travel, unlike the fader, which has it at 0.66,
    // so the path decides which scale is used.
    QTest::newRow("eq gain") << "out/3/eq/2/gain" << 0.0 << 0.5;
}

// The differences are checked by hand because QCOMPARE() on doubles is relative, and several rows
// expect 0, where a tiny rounding error would fail it. The way back is given more room, as its
// results run up to 25585 and not just to 1.
void TstOscHandler::taperFollowsTheViews()
{
    QFETCH(QString, path);
    QFETCH(double, value);
    QFETCH(double, norm);
    QVERIFY(OscTaper::hasNorm(path));
    QVERIFY2(qAbs(OscTaper::toNorm(path, value) - norm) < 1e-9,
        qPrintable(QString::number(OscTaper::toNorm(path, value))));
    QVERIFY2(qAbs(OscTaper::fromNorm(path, norm) - value) < 1e-6,
        qPrintable(QString::number(OscTaper::fromNorm(path, norm))));
}

// A peer that asks for it hears back each value it writes, as the device
// will store it (here the conversion's step of a gain).
void TstOscHandler::writesConfirmedOnRequest()
{
    // Starts with a write before the option is set, to show that silence is the default.
    QSignalSpy spy(m_handler.get(), &OscRequestHandler::reply);
    const QString gain = QStringLiteral("/vossa/machine/65536/out/3/gain");
    m_handler->handle(m_peer, OscMessage { gain, { f(-6.0123) } });
    QCOMPARE(replies(spy), QStringList());
    m_handler->handle(m_peer, OscMessage { "/vossa/reply", { s("on") } });
    m_handler->handle(m_peer, OscMessage { gain, { f(-6.5) } });
    m_handler->handle(m_peer, OscMessage { "/vossa/group/1/mute", { b(true) } });
    // The option answers with its new state, T, and from then on a write to a machine and one to a
    // group are both echoed under the address they were sent to.
    QCOMPARE(replies(spy), (QStringList { "/vossa/reply ,T", gain + " ,f -6.5", "/vossa/group/1/mute ,T" }));
    spy.clear();
    m_handler->handle(m_peer, OscMessage { "/vossa/reply", { s("off") } });
    m_handler->handle(m_peer, OscMessage { gain, { f(-3) } });
    // Text is the right type for this option, so an unknown word is out of range. The write just
    // above sent nothing, since the option was off again.
    m_handler->handle(m_peer, OscMessage { "/vossa/reply", { s("maybe") } });
    QCOMPARE(replies(spy), (QStringList { "/vossa/reply ,F", error("/vossa/reply", "value out of range") }));
}

// A subscriber of the list hears of a machine's new connection state and of
// a machine that joins.
void TstOscHandler::machineListFollowed()
{
    QSignalSpy spy(m_handler.get(), &OscRequestHandler::reply);
    m_handler->handle(m_peer, OscMessage { "/vossa/subscribe", { s("/vossa/machines"), i(100) } });
    QTRY_COMPARE(m_handler->subscriptions()->count(), 1);
    // Lets the event loop run, so that anything queued by the subscription would show. Subscribing
    // does not send the list; a client asks for it with /vossa/machines.
    QTest::qWait(10);
    QCOMPARE(replies(spy), QStringList());
    m_system->orphanMap().value(Orphan)->setConnectionStatus(Machine::Connected);
    // Just the machine that changed is sent, not the whole list, and F stays: connected is not the
    // same as being in the session.
    QCOMPARE(replies(spy), QStringList { "/vossa/machine ,isssF 300  Pelion Connected" });
    m_system->actionAddVirtualMachine();
    // The new machine has to be waited for, while the new connection state above went out at once.
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(replies(spy).last(), QStringLiteral("/vossa/machine ,isssT 65538 Machine 3 Pelion Virtual"));
}

// A new subscription joins the watches already made, at once, instead of
// every watch being made again: what goes out to whom is the same as after
// all are made again from scratch.
void TstOscHandler::addedSubscriptionsMatchARebuild()
{
    // A second peer whose patterns overlap the first one's, so a value shared by both must be sent
    // to both.
    const OscPeer other { QHostAddress(QStringLiteral("127.0.0.2")), 50001 };
    m_handler->handle(
        m_peer, OscMessage { "/vossa/subscribe", { s("/vossa/machine/*/out/[1-2]/gain"), i(100) } });
    // Compared at once and not with QTRY_COMPARE(): the watches must be there when handle()
    // returns.
    QCOMPARE(m_handler->subscriptions()->watchCount(), 4);
    m_handler->handle(
        other, OscMessage { "/vossa/subscribe", { s("/vossa/machine/65536/out/*/gain"), i(100) } });
    // Proc's eight outputs add six watches, not eight, because outputs 1 and 2 are already watched
    // for the other peer: 4 + 6 = 10. A watch belongs to an address and serves all its
    // subscribers.
    QCOMPARE(m_handler->subscriptions()->watchCount(), 10);
    m_handler->handle(other, OscMessage { "/vossa/subscribe", { s("/vossa/group/1/gain"), i(100) } });
    m_handler->handle(m_peer, OscMessage { "/vossa/subscribe", { s("/vossa/group/1/gain/norm"), i(100) } });
    // The group's gain and its /norm form are two addresses, so they make two watches though they
    // follow one value.
    QCOMPARE(m_handler->subscriptions()->watchCount(), 12);
    QVERIFY(m_system->machineMap().value(Amp)->remoteSubscriptions().contains(QStringLiteral("out/2/gain")));

    Machine *proc = m_system->machineMap().value(Proc);
    Machine *amp = m_system->machineMap().value(Amp);
    // Goes down by one with each round. Setting the same level twice would be no change, and the
    // second round would send nothing.
    double level = -1;
    // Changes every output gain and the group's gain, then returns who was sent what. It makes a
    // spy of its own, so each call returns its own round.
    const auto changes = [&] {
        QSignalSpy spy(m_handler.get(), &OscRequestHandler::reply);
        for (Machine *machine : { proc, amp }) {
            for (Output *out : machine->outputList())
                out->gain()->actionSet(level);
        }
        m_system->groupMap().value(0)->gain()->actionSet(level);
        level -= 1;
        QStringList sent = replies(spy);
        // The number at the end is cut off, since the two rounds use different levels. What is
        // left is the address, the tag and, for the second peer, the prefix from replies().
        for (QString &line : sent)
            line.replace(QRegularExpression(QStringLiteral(" -?[0-9.]+$")), QString());
        // The order in which watches fire may differ after a rebuild and is not what is compared.
        sent.sort();
        return sent;
    };
    const QStringList added = changes();
    // Four for the first pattern, eight for all of Proc's outputs to the second peer, and two for
    // the group's gain in its two forms. Proc's outputs 1 and 2 are in both patterns and are sent
    // twice.
    QCOMPARE(added.size(), 4 + 8 + 2);

    // Another group comes (every watch is then made again), and a subscription to it.
    m_system->actionAddGroup();
    m_handler->handle(m_peer, OscMessage { "/vossa/subscribe", { s("/vossa/group/2/mute"), i(100) } });
    QTRY_COMPARE(m_handler->subscriptions()->watchCount(), 13);
    // Nothing mutes group 2, so its new watch stays silent and the round must equal the one before
    // the rebuild.
    QCOMPARE(changes(), added);
}

// A host holds a bounded number of subscriptions, and all hosts together
// too: a client piling up patterns gets refusals, not a slower window.
void TstOscHandler::subscriptionsAreBounded()
{
    // Returns the refusal, or an empty text if the subscription was taken. The number gives both
    // the sender's port and the machine in the pattern; most of these handles belong to no
    // machine, which does not stop a subscription from being taken and counted.
    const auto subscribe = [this](const QString &host, int n) {
        QSignalSpy spy(m_handler.get(), &OscRequestHandler::reply);
        // Each from a port of its own: the bound is the host's.
        m_handler->handle(OscPeer { QHostAddress(host), quint16(40000 + n) },
            OscMessage { "/vossa/subscribe", { s(QStringLiteral("/vossa/machine/%1/out/1/gain").arg(n)) } });
        return spy.isEmpty() ? QString() : spy.first().at(1).value<OscMessage>().toText();
    };
    const QString tooMany = error("/vossa/subscribe", "too many subscriptions");
    // Fills the allowance of one host exactly; the next one, under a number not used yet, must be
    // refused.
    for (int n = 0; n < OscSubscriptions::MaxPerHost; ++n)
        QCOMPARE(subscribe(QStringLiteral("127.0.0.1"), n), QString());
    QCOMPARE(subscribe(QStringLiteral("127.0.0.1"), 5000), tooMany);
    // Renewing one held is no new subscription.
    QCOMPARE(subscribe(QStringLiteral("127.0.0.1"), 3), QString());

    int host = 2;
    // Adds whole hosts until the total is reached. The inner loop expects no refusal, so this
    // works while MaxTotal is a multiple of MaxPerHost; otherwise the last host would be refused
    // part way and the test would fail there.
    while (m_handler->subscriptions()->count() < OscSubscriptions::MaxTotal) {
        for (int n = 0; n < OscSubscriptions::MaxPerHost; ++n)
            QCOMPARE(subscribe(QStringLiteral("127.0.0.%1").arg(host), n), QString());
        ++host;
    }
    // This host holds nothing yet, so only the total can be the reason for the refusal.
    QCOMPARE(subscribe(QStringLiteral("127.0.0.%1").arg(host), 0), tooMany);
    // 5000 more requests spread over 50 hosts, as n % 50 runs from 0 to 49. Their answers are not
    // looked at: what matters is that the total does not move.
    for (int n = 0; n < 5000; ++n)
        subscribe(QStringLiteral("127.0.0.%1").arg(host + n % 50), n);
    QCOMPARE(m_handler->subscriptions()->count(), OscSubscriptions::MaxTotal);
}

// A burst of meter values: the first change after a quiet interval goes
// out at once, the latest of the others together in a bundle one interval
// later; no address more often than once per interval.
void TstOscHandler::metersAreCoalesced()
{
    // Made before subscribing, so that it also sees the first values the subscription brings out.
    Outbox out(m_handler.get(), m_timing.meterIntervalMs);
    // A lease of 100 lease seconds (5 s here).
    m_handler->handle(
        m_peer, OscMessage { "/vossa/subscribe", { s("/vossa/machine/65536/out/*/meter"), i(100) } });
    QTRY_COMPARE(m_handler->subscriptions()->watchCount(), 8);
    // Subscribing quantises the offline machine's values, as a device would
    // report them: each meter goes out once. Then a quiet interval.
    QTRY_COMPARE(out.messages.size(), 8);
    // Two intervals with nothing to send, 400 ms here, so that the next change counts as the first
    // after a quiet time. Without the pause it could be held back with the rest.
    QTest::qWait(m_timing.meterIntervalMs * 2);
    out.clear();
    Machine *proc = m_system->machineMap().value(Proc);
    // The loop does not return to the event loop, so no timer can fire within it: what has gone
    // out when it ends was sent directly by the first change.
    for (int n = 1; n <= 50; ++n) {
        proc->applyDeviceValue(QStringLiteral("out/1/meter"), QVariant(-double(n)));
        proc->applyDeviceValue(QStringLiteral("out/2/meter"), QVariant(-double(n)));
    }
    // Output 2 also changes for the first time in the burst but has to wait: the quiet time
    // belongs to the subscriber's meters together, not to one address.
    QCOMPARE(out.messages, QStringList { "/vossa/machine/65536/out/1/meter ,f -1" });
    // One sent at once and one for each of the two meters later. The 49 values before the last of
    // output 2, and those between the first and last of output 1, are dropped.
    QTRY_COMPARE(out.messages.size(), 3);
    QCOMPARE(out.bundleSizes.size(), 1);
    QStringList later = out.messages.mid(1);
    // Sorted because the order inside a bundle is left open.
    later.sort();
    QCOMPARE(later,
        (QStringList {
            "/vossa/machine/65536/out/1/meter ,f -50", "/vossa/machine/65536/out/2/meter ,f -50" }));
    // Two more intervals show that the last values are not sent again when nothing has changed.
    QTest::qWait(m_timing.meterIntervalMs * 2);
    QCOMPARE(out.messages.size(), 3);
    QCOMPARE(out.tooSoon, QStringList());

    // A value waiting for the tick does not go out once its subscription is cancelled.
    proc->applyDeviceValue(QStringLiteral("out/1/meter"), QVariant(-7.0));
    proc->applyDeviceValue(QStringLiteral("out/2/meter"), QVariant(-7.0));
    // Comes before the event loop runs again, so output 1 has gone out directly and output 2 is
    // still waiting.
    m_handler->handle(m_peer, OscMessage { "/vossa/unsubscribe", { s("/vossa/machine/65536/out/*/meter") } });
    QTest::qWait(m_timing.meterIntervalMs * 2);
    // Three from before and the -7 of output 1. A fifth message would be the waiting value sent to
    // a peer that had cancelled.
    QCOMPARE(out.messages.size(), 4);
    QCOMPARE(out.messages.last(), QStringLiteral("/vossa/machine/65536/out/1/meter ,f -7"));
}

// Every meter of six machines changing at once: the latest value of each
// goes out once, in bundles that each fit one datagram.
void TstOscHandler::meterBundlesFitOneDatagram()
{
    // Four more make six machines: five Pelions and one ArcoS.
    for (int n = 0; n < 4; ++n)
        m_system->actionAddVirtualMachine();
    QStringList meters;
    for (const Machine *machine : m_system->machineMap()) {
        for (const QString &name : machine->parameterNames()) {
            // The names are taken from the machines themselves; the anchors keep out longer paths
            // that merely contain a meter.
            if (QRegularExpression(QStringLiteral("^(in|out)/\\d+/meter$")).match(name).hasMatch())
                meters.append(OscValues::machineAddress(machine->handle(), name));
        }
    }
    // Twelve meters on each of the five Pelions, four inputs and eight outputs, and eight on the
    // ArcoS, four of each: 68 in all. A change to the models shows here first.
    QCOMPARE(meters.size(), 5 * 12 + 8);
    Outbox out(m_handler.get(), m_timing.meterIntervalMs);
    m_handler->handle(
        m_peer, OscMessage { "/vossa/subscribe", { s("/vossa/machine/*/in/*/meter"), i(100) } });
    m_handler->handle(
        m_peer, OscMessage { "/vossa/subscribe", { s("/vossa/machine/*/out/*/meter"), i(100) } });
    QTRY_COMPARE(m_handler->subscriptions()->watchCount(), meters.size());
    // The values quantised by the subscription have gone out; then a quiet interval.
    QTest::qWait(m_timing.meterIntervalMs * 3);
    out.clear();

    // Two rounds without the event loop in between: the first round's values, except the very
    // first, are overtaken by the second and must not be sent.
    for (const double level : { -10.0, -20.0 }) {
        for (const QString &address : qAsConst(meters)) {
            // The address begins with a slash, so element 0 is empty, 3 is the handle, and those
            // from 4 on make the slot, such as out/1/meter.
            const QStringList parts = address.split(QLatin1Char('/'));
            m_system->machineByHandle(parts.at(3).toInt())
                ->applyDeviceValue(parts.mid(4).join(QLatin1Char('/')), QVariant(level));
        }
    }
    // The first at once, every latest value one interval later.
    QTRY_COMPARE(out.messages.size(), 1 + meters.size());
    // More than one bundle is needed for the test to mean anything: if all 68 values fitted in
    // one, splitting would not have been tried.
    QVERIFY2(out.bundleSizes.size() >= 2, qPrintable(QString::number(out.bundleSizes.size())));
    for (int size : qAsConst(out.bundleSizes))
        QVERIFY2(size <= OscBundle::MaxSize, qPrintable(QString::number(size)));
    // Every meter is expected at -20, the first one too: its -10 went out at once and its latest
    // value follows with the others.
    QStringList expected;
    for (const QString &address : qAsConst(meters))
        expected.append(address + QStringLiteral(" ,f -20"));
    QStringList later = out.messages.mid(1);
    later.sort();
    expected.sort();
    QCOMPARE(later, expected);
    QCOMPARE(out.tooSoon, QStringList());
}

// What a client follows stays subscribed on the device, beside what the views show.
void TstOscHandler::subscriptionKeepsDeviceSubscribed()
{
    Machine *amp = m_system->machineMap().value(Amp);
    // Checked first, because a meter that is subscribed anyway would make the rest of the test
    // pass without the handler doing anything.
    QVERIFY(!amp->currentSubscriptions().contains(QStringLiteral("out/4/meter")));
    // Sent without a lease, which may be left out; the subscription then has to last until it is
    // cancelled below.
    m_handler->handle(m_peer, OscMessage { "/vossa/subscribe", { s("/vossa/machine/65537/out/4/meter") } });
    QTRY_VERIFY(amp->currentSubscriptions().contains(QStringLiteral("out/4/meter")));
    m_handler->handle(m_peer, OscMessage { "/vossa/unsubscribe", { s("/vossa/machine/65537/out/4/meter") } });
    // Cancelling must release the device again, or it would go on sending a meter that nobody
    // follows.
    QTRY_VERIFY(!amp->currentSubscriptions().contains(QStringLiteral("out/4/meter")));
}

// A row is the address the server is bound to, the list of allowed peers as text, the sender, and
// whether it may speak.
void TstOscHandler::peerFilter_data()
{
    QTest::addColumn<QString>("bind");
    QTest::addColumn<QString>("allowed");
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("allows");

    QTest::newRow("loopback bind, loopback peer") << "127.0.0.1"
                                                  << ""
                                                  << "127.0.0.1" << true;
    QTest::newRow("loopback bind, LAN peer") << "127.0.0.1"
                                             << ""
                                             << "192.168.1.20" << false;
    QTest::newRow("LAN bind, its own host") << "192.168.1.5"
                                            << ""
                                            << "192.168.1.5" << true;
    QTest::newRow("LAN bind, another host") << "192.168.1.5"
                                            << ""
                                            << "192.168.1.20" << false;
    QTest::newRow("listed address") << "192.168.1.5"
                                    << "192.168.1.20, 10.0.0.1"
                                    << "192.168.1.20" << true;
    // A list takes the place of the default instead of adding to it: the bound address, let in two
    // rows further up, is refused when the list does not name it.
    QTest::newRow("list replaces the default") << "192.168.1.5"
                                               << "192.168.1.20"
                                               << "192.168.1.5" << false;
    QTest::newRow("subnet") << "192.168.1.5"
                            << "10.0.0.0/24"
                            << "10.0.0.77" << true;
    QTest::newRow("outside the subnet") << "192.168.1.5"
                                        << "10.0.0.0/24"
                                        << "10.0.1.77" << false;
    // A socket open to both IPv4 and IPv6 reports an IPv4 sender in this mapped form, which must
    // match the plain address in the list.
    QTest::newRow("mapped IPv4") << "192.168.1.5"
                                 << "10.0.0.7"
                                 << "::ffff:10.0.0.7" << true;
    // An entry that cannot be read does not bring the default back: even the bound address is
    // refused, so a typing error closes access and does not open it.
    QTest::newRow("unreadable entry allows nothing") << "192.168.1.5"
                                                     << "console"
                                                     << "192.168.1.5" << false;
}

void TstOscHandler::peerFilter()
{
    QFETCH(QString, bind);
    QFETCH(QString, allowed);
    QFETCH(QString, peer);
    QFETCH(bool, allows);
    // The filter warns of the unreadable entry while it is being built, so the warning has to be
    // announced before that. Qt Test then also fails the row if the warning does not come.
    if (allowed == QLatin1String("console"))
        QTest::ignoreMessage(
            QtWarningMsg, "OSC: not an address or subnet in the allowed peers, ignored: \"console\"");
    QCOMPARE(OscPeerFilter(QHostAddress(bind), allowed).allows(QHostAddress(peer)), allows);
}

// The settings file edited by hand, as the README shows it: with or without
// quotes the same peers are allowed.
void TstOscHandler::allowedPeersAsWritten_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("allows");

    // QSettings reads an unquoted value with commas as a list of strings and a quoted one as a
    // single string. The settings have to bring both to the same peers.
    QTest::newRow("unquoted list") << QByteArray("osc_allowed_peers=10.0.0.7, 10.0.1.0/24")
                                   << "10.0.0.7/32, 10.0.1.0/24";
    QTest::newRow("quoted text") << QByteArray("osc_allowed_peers=\"10.0.0.7, 10.0.1.0/24\"")
                                 << "10.0.0.7/32, 10.0.1.0/24";
    // Without a comma the value is a single string even when unquoted. A lone address is described
    // as a subnet of one, with /32.
    QTest::newRow("one address") << QByteArray("osc_allowed_peers=10.0.0.7") << "10.0.0.7/32";
}

void TstOscHandler::allowedPeersAsWritten()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, allows);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("settings.conf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Keys under [General] are read by QSettings without a group in front of them, as if they
    // stood at the top.
    file.write("[General]\n" + line + "\n");
    // Closed before QSettings opens the path, so that what was written is on disk and not still in
    // the file's buffer.
    file.close();
    const QSettings settings(path, QSettings::IniFormat);
    const OscSettings read = OscSettings::read(settings);
    const OscPeerFilter filter(QHostAddress(QStringLiteral("192.168.1.5")), read.allowedPeers);
    QCOMPARE(filter.describe(), allows);
    // The description alone would not show a piece of the line that was dropped as unreadable.
    QVERIFY(filter.rejected().isEmpty());
    QVERIFY(filter.allows(QHostAddress(QStringLiteral("10.0.0.7"))));
    QVERIFY(!filter.allows(QHostAddress(QStringLiteral("10.0.0.8"))));
}

void TstOscHandler::malformedDatagrams_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("decodes");

    // 36 bytes: the address is 27 characters and padded to 28, the type tags take 4 and the float
    // 4. The cut row below takes two bytes off the float.
    const QByteArray good = OscMessage { "/vossa/machine/1/out/3/gain", { f(-3) } }.encode();
    QTest::newRow("well formed") << good << true;
    QTest::newRow("empty") << QByteArray() << false;
    // liblo wants the type tag string that OSC 1.0 asks for.
    QTest::newRow("no type tags") << QByteArray("/vossa/machines\0", 16) << false;
    QTest::newRow("cut in the argument") << good.left(good.size() - 2) << false;
    // The text ends without the null and the padding to a multiple of four that OSC asks for.
    // QByteArray keeps a null of its own just behind the data, so a decoder that looks past the
    // given size would accept this.
    QTest::newRow("address not terminated") << QByteArray("/vossa/mac") << false;
    // The length is given because the data holds nulls, at the first of which the plain
    // constructor would stop. The tags promise a float, and the data ends there.
    QTest::newRow("type tag without its argument") << QByteArray("/a\0\0,f\0\0", 8) << false;
    // The four letters fill the last bytes, so no null ends the string within the datagram.
    QTest::newRow("string not terminated") << QByteArray("/a\0\0,s\0\0abcd", 12) << false;
}

// The decoder must refuse such data by returning false, without reading past its end; the reason
// it gives is not compared.
void TstOscHandler::malformedDatagrams()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, decodes);
    OscMessage message;
    QString why;
    QCOMPARE(OscMessage::decode(datagram, &message, &why), decodes);
    // The text is checked for the well-formed row alone, as a refused datagram leaves no message
    // to compare. The -3 shows that the float came through encoding and decoding unchanged.
    if (decodes && datagram.startsWith("/vossa/machine/1"))
        QCOMPARE(message.toText(), QStringLiteral("/vossa/machine/1/out/3/gain ,f -3"));
}

// Makes the application object whose event loop the QTRY macros and qWait() run, and without which
// leases and meter ticks would not fire.
QTEST_MAIN(TstOscHandler)
#include "tst_oschandler.moc"
