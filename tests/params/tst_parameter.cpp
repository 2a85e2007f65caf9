/*
 * Qt Test cases for MachineParameter: how it registers with a lease, converts and compares
 * incoming values, emits its signals and sends writes. Each case builds its own lease and
 * parameters, so nothing carries over between cases. Data runs two ways: write() ends up in the
 * lease's list of writes, while setValue(), fromJson() and the lease's deliver() change the held
 * value and raise the signals. A ConnectedTestLease leaves the value alone until deliver() is
 * called; an OfflineTestLease answers a write at once. The lease is created before its parameters,
 * because a parameter's destructor unregisters its path there.
 */
#include <QtTest>

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <memory>

#include "machineparameter.h"
#include "paramsublease.h"
#include "slotmetatypes.h"
#include "testleases.h"

// A root lease that counts notifications through a member slot, as the
// machine does for "outputs_metadata".
class NotifiedLease : public ConnectedTestLease
{
    Q_OBJECT

public:
    // Stays at one when the same record is delivered twice, since the slot is called for changes
    // only.
    int notified = 0;

public slots:
    // Handed to the MachineParameter constructor as a member pointer, so it has to be a member of
    // the lease's own class.
    void onWatchedChanged() { ++notified; }
};

// A listener with slots for both signals, for the connections made by name.
class Listener : public QObject
{
    Q_OBJECT

public:
    // Counts both signals alike, so a test must connect just the one it wants to measure.
    int heard = 0;

public slots:
    // The connections by name look this up as SLOT(onSignal()) at run time: after a rename or a
    // changed signature they would still compile, and fail only when run.
    void onSignal() { ++heard; }
};

// Qt Test runs each private slot as a case, apart from initTestCase() and the slots ending in
// _data(), which fill the table for the case of the same name.
class TestParameter : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first case, so the types are registered before a case
    // puts a record into a QVariant.
    void initTestCase() { registerSlotMetaTypes(); }
    void constructionRegistersSilently();
    void equalValueOnlyRefreshes();
    void nanAlwaysChanges();
    void listenersFollowConnections_data();
    void listenersFollowConnections();
    void conversions_data();
    void conversions();
    void recordValuesCompareByContent();
    void writeWaitsForTheAnswer();
    void offlineWriteHoldsTheQuantisedValue();
    void notificationSlotOfTheLease();
    void unregisteringTwiceIsReported();
    void laterRegistrationReceives();
    void subLeaseForwardsAndSurvivesTeardown();
    void outputsMetadataFromJson();
    void jsonRoundTrips();
};

// The constructor converts its initial value, here the text "-4.5" to the number -4.5, and
// registers the path without writing anything to the lease. The spy can be attached only after
// construction, whereas the lease's list of writes covers the parameter's whole life.
void TestParameter::constructionRegistersSilently()
{
    ConnectedTestLease lease;
    auto *p = new MachineParameter<double>(&lease, QStringLiteral("out/1/gain"), QVariant(QStringLiteral("-4.5")));
    QSignalSpy changed(p, &Parameter::valueChanged);
    QCOMPARE(lease.registered(QStringLiteral("out/1/gain")), p);
    QCOMPARE(p->get(), -4.5);
    QCOMPARE(p->name(), QStringLiteral("out/1/gain"));
    // Allocated on the heap so that it can go here, while the lease is still there to be asked
    // about the path.
    delete p;
    QCOMPARE(lease.registered(QStringLiteral("out/1/gain")), nullptr);
    // The spy keeps what it recorded after its sender is gone, so the count can still be read.
    QCOMPARE(changed.count(), 0);
    QVERIFY(lease.writes.isEmpty());

    // A failed conversion of the initial value leaves the default.
    MachineParameter<double> bad(&lease, QStringLiteral("out/2/gain"), QVariant(QStringLiteral("loud")));
    QCOMPARE(bad.get(), 0.0);
}

// Each setValue() here emits refreshed; valueChanged is added only if the converted value differs
// from the held one. Starting at 3, the counts of refreshed and changed go to 1 and 0 for 3, to 2
// and 0 for the text "3", and to 3 and 1 for 4.
void TestParameter::equalValueOnlyRefreshes()
{
    ConnectedTestLease lease;
    MachineParameter<int> p(&lease, QStringLiteral("in/1/preset_number"), 3);
    QSignalSpy changed(&p, &Parameter::valueChanged);
    QSignalSpy refreshed(&p, &Parameter::refreshed);

    p.setValue(3);
    QCOMPARE(refreshed.count(), 1);
    QCOMPARE(changed.count(), 0);

    // Equal after conversion counts as equal too.
    p.setValue(QStringLiteral("3"));
    QCOMPARE(refreshed.count(), 2);
    QCOMPARE(changed.count(), 0);

    p.setValue(4);
    QCOMPARE(refreshed.count(), 3);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(p.get(), 4);
}

// NaN is unequal to itself, so the comparison that holds back repeated values never matches it.
// Three NaN in a row give three changes, the first of them from the default 0.0.
void TestParameter::nanAlwaysChanges()
{
    ConnectedTestLease lease;
    MachineParameter<double> p(&lease, QStringLiteral("out/1/gain"));
    QSignalSpy changed(&p, &Parameter::valueChanged);
    p.setValue(qQNaN());
    p.setValue(qQNaN());
    p.setValue(qQNaN());
    QCOMPARE(changed.count(), 3);
    QVERIFY(std::isnan(p.get()));
}

// A parameter emits its signals only while something listens, and it keeps
// count from connectNotify/disconnectNotify: no way of connecting or
// disconnecting may leave a listener unheard.
void TestParameter::listenersFollowConnections_data()
{
    // Each row names an operation carried out after one listener has been connected and before the
    // next one is. The last column says whether the first listener's connection survives it, which
    // it does unless everything is disconnected.
    QTest::addColumn<bool>("refreshedSignal");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("earlierHears");

    // These texts are matched literally by the if chain in the test. One that matches no branch
    // there performs no operation and passes as "none" would, so change both places together.
    const QList<QPair<QString, bool>> operations = {
        { QStringLiteral("none"), true },
        { QStringLiteral("functor connected and disconnected by its connection"), true },
        { QStringLiteral("connection disconnected twice"), true },
        { QStringLiteral("member slot disconnected by pointer"), true },
        { QStringLiteral("connected and disconnected by name"), true },
        { QStringLiteral("disconnection of nothing connected"), true },
        { QStringLiteral("the same slot connected twice, disconnected once"), true },
        { QStringLiteral("a listener deleted"), true },
        { QStringLiteral("a spy come and gone"), true },
        { QStringLiteral("all of one receiver disconnected"), true },
        { QStringLiteral("everything disconnected"), false },
    };
    // Eleven operations for each of the two signals give 22 rows, with tags such as "refreshed,
    // none".
    for (const bool refreshed : { true, false }) {
        for (const auto &operation : operations) {
            QTest::addRow("%s, %s", refreshed ? "refreshed" : "valueChanged", qPrintable(operation.first))
                << refreshed << operation.first << operation.second;
        }
    }
}

// Three listeners take part: earlier is connected before the operation, other is the one it is
// done to, and later is connected after it. The next value must reach later in every row, earlier
// unless all was disconnected, and other in none.
void TestParameter::listenersFollowConnections()
{
    QFETCH(bool, refreshedSignal);
    QFETCH(QString, operation);
    QFETCH(bool, earlierHears);

    ConnectedTestLease lease;
    MachineParameter<double> p(&lease, QStringLiteral("out/1/meter"));
    // The member pointer and the text below name the same signal, one for each style of connect(),
    // and have to be kept in step.
    const auto signal = refreshedSignal ? &Parameter::refreshed : &Parameter::valueChanged;
    const char *signalName = refreshedSignal ? SIGNAL(refreshed()) : SIGNAL(valueChanged());

    Listener earlier;
    connect(&p, signal, &earlier, &Listener::onSignal);

    Listener other;
    if (operation == QLatin1String("functor connected and disconnected by its connection")) {
        // The lambda cannot be named in a later disconnect(), so the handle returned by connect()
        // is used to undo the connection.
        QVERIFY(disconnect(connect(&p, signal, &other, [] {})));
    } else if (operation == QLatin1String("connection disconnected twice")) {
        const QMetaObject::Connection c = connect(&p, signal, &other, &Listener::onSignal);
        QVERIFY(disconnect(c));
        // The second attempt finds nothing and returns false. If it lowered the parameter's count
        // all the same, earlier would be counted out while still connected.
        QVERIFY(!disconnect(c));
    } else if (operation == QLatin1String("member slot disconnected by pointer")) {
        connect(&p, signal, &other, &Listener::onSignal);
        QVERIFY(disconnect(&p, signal, &other, &Listener::onSignal));
    } else if (operation == QLatin1String("connected and disconnected by name")) {
        QVERIFY(connect(&p, signalName, &other, SLOT(onSignal())));
        QVERIFY(disconnect(&p, signalName, &other, SLOT(onSignal())));
    } else if (operation == QLatin1String("disconnection of nothing connected")) {
        // None of these finds a connection, as other was never connected; the null arguments in
        // the third stand for any signal and any slot. The count must stay at the one for earlier.
        QVERIFY(!disconnect(&p, signal, &other, &Listener::onSignal));
        QVERIFY(!disconnect(&p, signalName, &other, SLOT(onSignal())));
        QVERIFY(!disconnect(&p, nullptr, &other, nullptr));
    } else if (operation == QLatin1String("the same slot connected twice, disconnected once")) {
        connect(&p, signal, &other, &Listener::onSignal);
        connect(&p, signal, &other, &Listener::onSignal);
        // Disconnecting by pointer removes every connection of this pair, so one call ends two of
        // them. Taking one off the count for each call would therefore not be enough.
        QVERIFY(disconnect(&p, signal, &other, &Listener::onSignal));
    } else if (operation == QLatin1String("a listener deleted")) {
        auto *gone = new Listener;
        connect(&p, signal, gone, &Listener::onSignal);
        // The connection ends through the receiver's destructor, without a disconnect() call.
        delete gone;
    } else if (operation == QLatin1String("a spy come and gone")) {
        // The spy lives only to the end of this branch, where its destructor ends its connection.
        QSignalSpy spy(&p, signal);
    } else if (operation == QLatin1String("all of one receiver disconnected")) {
        // Both signals are connected so that the single disconnect() with a null signal has to be
        // accounted for on each of them. The connection of earlier belongs to another receiver and
        // must remain.
        connect(&p, &Parameter::refreshed, &other, &Listener::onSignal);
        connect(&p, &Parameter::valueChanged, &other, &Listener::onSignal);
        QVERIFY(disconnect(&p, nullptr, &other, nullptr));
    } else if (operation == QLatin1String("everything disconnected")) {
        // Cuts earlier off too, which is why this is the row with earlierHears false. The
        // parameter must still notice later when it connects afterwards.
        QVERIFY(p.disconnect());
    }

    Listener later;
    connect(&p, signal, &later, &Listener::onSignal);
    // Differs from the default 0.0, so both refreshed and valueChanged are due, whichever the row
    // tests.
    p.setValue(-12.5);
    QCOMPARE(earlier.heard, earlierHears ? 1 : 0);
    QCOMPARE(later.heard, 1);
    QCOMPARE(other.heard, 0);

    // With the later one gone too, the earlier still hears.
    QVERIFY(disconnect(&p, signal, &later, &Listener::onSignal));
    // Suppose the operation had left the count one too low: 0 with earlier connected, then 1 once
    // later joined, so the first value was still announced. Without later it would be 0 again, and
    // only this second value would show that earlier goes unheard.
    p.setValue(-3.0);
    QCOMPARE(earlier.heard, earlierHears ? 2 : 0);
    QCOMPARE(later.heard, 1);
}

// Each row gives a type, the initial value, the value passed to setValue() and the result. Input
// that cannot be converted does not keep the old value but gives the type's default: 7.0 becomes
// 0.0 on the text "loud". The start has to differ from the result in all rows but the last,
// because the test expects exactly one change.
void TestParameter::conversions_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariant>("start");
    QTest::addColumn<QVariant>("in");
    QTest::addColumn<QVariant>("expected");

    // A list converts to neither a bool, a number nor a time, so its rows show the fallback to
    // false, 0.0 and an invalid QTime.
    const QVariant list = QVariantList{1, 2};
    QTest::newRow("bool from text true") << "bool" << QVariant(false) << QVariant(QStringLiteral("true"))
                                         << QVariant(true);
    // Starts at true because a fallback to false from the default false would not count as a
    // change.
    QTest::newRow("bool from list") << "bool" << QVariant(true) << list << QVariant(false);
    QTest::newRow("bool from number") << "bool" << QVariant(false) << QVariant(2) << QVariant(true);
    QTest::newRow("double from text") << "double" << QVariant() << QVariant(QStringLiteral("-3.25"))
                                      << QVariant(-3.25);
    QTest::newRow("double from bad text") << "double" << QVariant(7.0) << QVariant(QStringLiteral("loud"))
                                          << QVariant(0.0);
    QTest::newRow("double from list") << "double" << QVariant(7.0) << list << QVariant(0.0);
    QTest::newRow("int from text") << "int" << QVariant() << QVariant(QStringLiteral("12")) << QVariant(12);
    QTest::newRow("int from invalid") << "int" << QVariant(5) << QVariant() << QVariant(0);
    QTest::newRow("string from number") << "string" << QVariant() << QVariant(42) << QVariant(QStringLiteral("42"));
    QTest::newRow("string from map") << "string" << QVariant(QStringLiteral("x")) << QVariant(QVariantMap{{"a", 1}})
                                     << QVariant(QString());
    QTest::newRow("bytes from text") << "bytes" << QVariant() << QVariant(QStringLiteral("ab"))
                                     << QVariant(QByteArray("ab"));
    QTest::newRow("time from text") << "time" << QVariant() << QVariant(QStringLiteral("12:34:56"))
                                    << QVariant(QTime(12, 34, 56));
    QTest::newRow("time from list") << "time" << QVariant(QTime(1, 2)) << list << QVariant(QTime());
    // One entry is moved off its default, so that falling back to a default record when a plain
    // int comes in can be seen as a change.
    OutputsMetadata linked;
    linked.syncIds[0] = 2;
    QTest::newRow("record from other type")
        << "outputs" << QVariant::fromValue(linked) << QVariant(3) << QVariant::fromValue(OutputsMetadata());
    // The one row without a change: the text "2.5" converts to the 2.5 already held. The test
    // recognises it by this tag.
    QTest::newRow("equal after conversion") << "double" << QVariant(2.5) << QVariant(QStringLiteral("2.5"))
                                            << QVariant(2.5);
}

namespace {
// The value type is a template argument and must be fixed at compile time, so the row's text is
// mapped to an instantiation here and returned through the base class. The lease has to outlive
// the returned parameter.
std::unique_ptr<Parameter> makeParameter(const QString &type, ParamLease *lease, const QVariant &start)
{
    const QString path = QStringLiteral("p");
    if (type == QLatin1String("bool"))
        return std::make_unique<MachineParameter<bool>>(lease, path, start);
    if (type == QLatin1String("double"))
        return std::make_unique<MachineParameter<double>>(lease, path, start);
    if (type == QLatin1String("int"))
        return std::make_unique<MachineParameter<int>>(lease, path, start);
    if (type == QLatin1String("string"))
        return std::make_unique<MachineParameter<QString>>(lease, path, start);
    if (type == QLatin1String("bytes"))
        return std::make_unique<MachineParameter<QByteArray>>(lease, path, start);
    if (type == QLatin1String("time"))
        return std::make_unique<MachineParameter<QTime>>(lease, path, start);
    // Reached by any text not matched above, not just "outputs": a mistyped type in the table
    // would be run as an OutputsMetadata parameter.
    return std::make_unique<MachineParameter<OutputsMetadata>>(lease, path, start);
}
} // namespace

void TestParameter::conversions()
{
    QFETCH(QString, type);
    QFETCH(QVariant, start);
    QFETCH(QVariant, in);
    QFETCH(QVariant, expected);

    ConnectedTestLease lease;
    const auto p = makeParameter(type, &lease, start);
    QSignalSpy changed(p.get(), &Parameter::valueChanged);
    p->setValue(in);
    // Checked apart from the value, because QVariants of different numeric types can compare
    // equal, as an int 2 and a double 2.0 do.
    QCOMPARE(p->value().userType(), expected.userType());
    QCOMPARE(p->value(), expected);
    // Every row but the last changes the value.
    QCOMPARE(changed.count(), QByteArray(QTest::currentDataTag()) == "equal after conversion" ? 0 : 1);
}

// Records and byte arrays are compared by content. A default GroupsMetadata equals the one held
// from the start and changes nothing; a single flag set at [4][7] is a change, and the same record
// sent again is not.
void TestParameter::recordValuesCompareByContent()
{
    ConnectedTestLease lease;
    MachineParameter<GroupsMetadata> overlays(&lease, QStringLiteral("overlays"));
    QSignalSpy changed(&overlays, &Parameter::valueChanged);

    overlays.setValue(QVariant::fromValue(GroupsMetadata()));
    QCOMPARE(changed.count(), 0);

    GroupsMetadata g;
    g.isInModulesGroup[4][7] = true;
    overlays.setValue(QVariant::fromValue(g));
    QCOMPARE(changed.count(), 1);
    overlays.setValue(QVariant::fromValue(g));
    QCOMPARE(changed.count(), 1);

    MachineParameter<QByteArray> blob(&lease, QStringLiteral("device_info"), QByteArray("\x01\x02", 2));
    QSignalSpy blobChanged(&blob, &Parameter::valueChanged);
    blob.setValue(QByteArray("\x01\x02", 2));
    // The explicit length of 3 makes the closing zero byte part of the array. That byte is all
    // that sets it apart from the two held, and it accounts for the single change counted.
    blob.setValue(QByteArray("\x01\x02\x00", 3));
    QCOMPARE(blobChanged.count(), 1);
}

// write() only adds the path and value to the lease's list, so the gain stays at -1.0 without a
// signal. The deliver() further down plays the device's answer, and it is this that moves the gain
// to -6.0.
void TestParameter::writeWaitsForTheAnswer()
{
    ConnectedTestLease lease;
    MachineParameter<double> gain(&lease, QStringLiteral("out/3/gain"), -1.0);
    QSignalSpy changed(&gain, &Parameter::valueChanged);

    gain.write(-6.0);
    QCOMPARE(gain.get(), -1.0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(lease.writes.size(), 1);
    QCOMPARE(lease.writes.first().first, QStringLiteral("out/3/gain"));
    QCOMPARE(lease.writes.first().second, QVariant(-6.0));

    lease.deliver(QStringLiteral("out/3/gain"), -6.0);
    QCOMPARE(gain.get(), -6.0);
    QCOMPARE(changed.count(), 1);
}

// The offline lease answers within write(), so each value can be checked on the next line. What
// comes back is what the slot's conversion can represent, not what was written.
void TestParameter::offlineWriteHoldsTheQuantisedValue()
{
    OfflineTestLease lease;
    MachineParameter<double> gain(&lease, QStringLiteral("in/1/gain"));
    MachineParameter<double> freq(&lease, QStringLiteral("in/1/high_pass/freq"), 1000.0);
    MachineParameter<QString> name(&lease, QStringLiteral("out/2/name"));
    QSignalSpy gainChanged(&gain, &Parameter::valueChanged);

    // There are 200 steps to a unit: the -1200 steps left after rounding read back as -6.0.
    gain.write(-6.0025); // -1200.5 steps round upward
    QCOMPARE(gain.get(), -6.0);
    QCOMPARE(gainChanged.count(), 1);
    freq.write(20.0);
    // The steps of this slot do not fall on round frequencies, so 20.0 returns as about 19.9986
    // and is compared with a tolerance.
    QVERIFY(qAbs(freq.get() - 19.9986) < 1e-4);
    name.write(QStringLiteral("  Sub?Left Main "));
    // The blanks at the ends and the "?" are dropped and the rest is cut short: nine of the
    // sixteen characters written remain.
    QCOMPARE(name.get(), QStringLiteral("SubLeft M"));
}

// A parameter can be given a slot of its lease to call on a change. Of the three deliveries one
// counts: the first record differs from the default, the second equals the first, and mute_all
// changes from true to false but was given no slot.
void TestParameter::notificationSlotOfTheLease()
{
    NotifiedLease lease;
    MachineParameter<OutputsMetadata> md(&lease, QStringLiteral("outputs_metadata"), &NotifiedLease::onWatchedChanged,
                                         QVariant());
    MachineParameter<bool> plain(&lease, QStringLiteral("mute_all"), nullptr, QVariant(true));
    QCOMPARE(plain.get(), true);
    OutputsMetadata changed;
    changed.presetIds[5] = 9;
    lease.deliver(QStringLiteral("outputs_metadata"), QVariant::fromValue(changed));
    lease.deliver(QStringLiteral("outputs_metadata"), QVariant::fromValue(changed));
    lease.deliver(QStringLiteral("mute_all"), false);
    QCOMPARE(lease.notified, 1);
}

// The path is taken out by hand first, so the destructor's own attempt finds nothing and the lease
// logs it.
void TestParameter::unregisteringTwiceIsReported()
{
    ConnectedTestLease lease;
    auto *p = new MachineParameter<bool>(&lease, QStringLiteral("in/2/mute"));
    lease.unregisterParameter(QStringLiteral("in/2/mute"));
    // Must come before the message is logged. It also checks the report, since Qt Test fails the
    // case if the announced message does not appear.
    QTest::ignoreMessage(QtCriticalMsg, "can not unregister: parameter not found \"in/2/mute\"");
    delete p;
}

// The lease keeps one parameter for each path, so creating second takes the path over from first,
// and the delivered true reaches second alone.
void TestParameter::laterRegistrationReceives()
{
    ConnectedTestLease lease;
    const QString path = QStringLiteral("in/1/mute");
    auto *first = new MachineParameter<bool>(&lease, path);
    auto *second = new MachineParameter<bool>(&lease, path);
    lease.deliver(path, true);
    QCOMPARE(first->get(), false);
    QCOMPARE(second->get(), true);

    // Destroying either removes the path: the other no longer receives.
    delete first;
    lease.deliver(path, false);
    QCOMPARE(second->get(), true);
    QTest::ignoreMessage(QtCriticalMsg, "can not unregister: parameter not found \"in/1/mute\"");
    // The path already went with first, so this destructor cannot find it and causes the message
    // announced above.
    delete second;
}

// Registration and writes made on the innermost lease pass through both sub-leases to the root,
// with the path unchanged.
void TestParameter::subLeaseForwardsAndSurvivesTeardown()
{
    auto *root = new ConnectedTestLease;
    auto *channel = new ParamSubLease(root);
    auto *module = new ParamSubLease(channel);
    // A sub-lease is a QObject child of the lease above it, which is how deleting the root later
    // takes the chain down.
    QCOMPARE(channel->parent(), root);
    QCOMPARE(module->parentLease(), channel);

    auto *gain = new MachineParameter<double>(module, QStringLiteral("out/1/limiter/xmax_freq"));
    gain->setParent(module); // deleted with the module while the root goes down
    QCOMPARE(root->registered(QStringLiteral("out/1/limiter/xmax_freq")), gain);
    gain->write(80.0);
    QCOMPARE(root->writes.size(), 1);
    QCOMPARE(root->writes.first().first, QStringLiteral("out/1/limiter/xmax_freq"));

    // Parameters owned by a sub-lease die after the root's registry: they
    // must neither call into it nor report anything.
    QPointer<Parameter> guard(gain);
    // The root's own members, its path registry among them, are destroyed before the QObject base
    // class deletes the children. The gain's destructor therefore runs when there is no registry
    // left to unregister from.
    delete root;
    // The QPointer has become null, which shows that the gain was really deleted along with the
    // root.
    QVERIFY(guard.isNull());
}

// A JSON array may be shorter than the record's eight entries: 7 and 12 fill the first two and the
// other six read 1, while syncIds, absent from the JSON, stays all zero. fromJson() counts as an
// incoming value, so each signal comes once and nothing is written to the lease.
void TestParameter::outputsMetadataFromJson()
{
    ConnectedTestLease lease;
    MachineParameter<OutputsMetadata> md(&lease, QStringLiteral("outputs_metadata"));
    QSignalSpy changed(&md, &Parameter::valueChanged);
    QSignalSpy refreshed(&md, &Parameter::refreshed);

    md.fromJson(QJsonObject{{QStringLiteral("preset_ids"), QJsonArray{7, 12}}});
    QCOMPARE(md.get().presetIds, (QList<int>{7, 12, 1, 1, 1, 1, 1, 1}));
    QCOMPARE(md.get().syncIds, (QList<int>{0, 0, 0, 0, 0, 0, 0, 0}));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(refreshed.count(), 1);
    QVERIFY(lease.writes.isEmpty());

    // Going out, the array has its full length of eight, not just the two entries that were read.
    const QJsonObject json = md.toJson().toObject();
    QCOMPARE(json.value(QStringLiteral("preset_ids")).toArray(), (QJsonArray{7, 12, 1, 1, 1, 1, 1, 1}));
}

// What toJson() gives can be read back by fromJson(): records travel as JSON objects, numbers and
// texts as plain JSON values.
void TestParameter::jsonRoundTrips()
{
    ConnectedTestLease lease;
    MachineParameter<MachineMetadata> position(&lease, QStringLiteral("metadata"));
    // The order in the array matters: the first number is x, the second y.
    position.fromJson(QJsonObject{{QStringLiteral("position"), QJsonArray{120, 45}}});
    QCOMPARE(position.get().x, 120);
    QCOMPARE(position.get().y, 45);
    QCOMPARE(position.toJson().toObject().value(QStringLiteral("position")).toArray(), (QJsonArray{120, 45}));

    MachineParameter<double> gain(&lease, QStringLiteral("out/1/gain"), -4.5);
    QCOMPARE(gain.toJson(), QJsonValue(-4.5));
    MachineParameter<double> copy(&lease, QStringLiteral("out/2/gain"));
    // Read into a parameter with another path, which works because the JSON holds the bare value
    // and no path.
    copy.fromJson(gain.toJson());
    QCOMPARE(copy.get(), -4.5);

    MachineParameter<QString> name(&lease, QStringLiteral("out/1/name"));
    name.fromJson(QJsonValue(QStringLiteral("Top")));
    QCOMPARE(name.toJson(), QJsonValue(QStringLiteral("Top")));
    // Covers all the parameters of this case: loading JSON sends nothing to the machine.
    QVERIFY(lease.writes.isEmpty());
}

// Runs on a QCoreApplication, so no display is needed. The moc include that follows supplies the
// meta-object code for the Q_OBJECT classes defined in this source file.
QTEST_GUILESS_MAIN(TestParameter)
#include "tst_parameter.moc"
