/*
 * Tests the simulated devices in memory, without a network. A JSON list is parsed into SimDevice
 * entries, which expand() multiplies, and a SimDeviceServer or SimSlotStore built from them then
 * holds the slot values. The tests follow that path from text to stored value, including group
 * records checked byte by byte and the return to the starting values after a restart. The last
 * test goes through the known models and compares their default values with the limits used by the
 * views.
 */
#include <QtTest>

#include "groupsmetadata.h"
#include "simdeviceserver.h"
#include "simdeviceset.h"
#include "simslotstore.h"
#include "valuelimits.h"

class TestSimDeviceSet : public QObject
{
    Q_OBJECT
private slots:
    void fromJson_data();
    void fromJson();
    void expandNumbersDevices();
    void storedValuesAndGroups();
    void defaultsWithinLimits_data();
    void defaultsWithinLimits();
};

void TestSimDeviceSet::fromJson_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("summary"); // "model handle name firmware address;..." or "error"

    // The handle may be given as hex text: "0x1234" is 4660. Without an address the last field is
    // empty, which leaves the blank before the semicolon.
    QTest::newRow("object with list")
        << QByteArray(R"({"devices": [{"model": "ArcoL", "handle": "0x1234", "name": "Left", "firmware": 259}]})")
        << "ArcoL 4660 Left 259 ;";
    // Here the handle is a plain number. QuillF turns into the model the device reports, PelionF,
    // which also serves as the name, and the firmware defaults to 256.
    QTest::newRow("plain array, reported model, defaults")
        << QByteArray(R"([{"model": "QuillF", "handle": 7}])") << "PelionF 7 PelionF 256 ;";
    // A count of 2 numbers the names and raises handle and address by one for each device: 10 and
    // 11, .20 and .21.
    QTest::newRow("count and address")
        << QByteArray(R"([{"model": "ArcoS", "handle": 10, "name": "Amp", "count": 2, "address": "10.77.0.20"}])")
        << "ArcoS 10 Amp 1 256 10.77.0.20;ArcoS 11 Amp 2 256 10.77.0.21;";
    QTest::newRow("unknown model") << QByteArray(R"([{"model": "Heron", "handle": 1}])") << "error";
    QTest::newRow("handle missing") << QByteArray(R"([{"model": "ArcoS"}])") << "error";
    // One more than 16 bits can hold; cut to size it would silently become handle 0.
    QTest::newRow("handle too big") << QByteArray(R"([{"model": "ArcoS", "handle": 65536}])") << "error";
    // The first handle still fits, but the second would be 65536, so the range as a whole must be
    // checked and not just the starting number.
    QTest::newRow("handles run past the top")
        << QByteArray(R"([{"model": "ArcoS", "handle": 65535, "count": 2}])") << "error";
    QTest::newRow("address not IPv4") << QByteArray(R"([{"model": "ArcoS", "handle": 1, "address": "x"}])")
                                      << "error";
    QTest::newRow("unknown slot") << QByteArray(R"([{"model": "ArcoS", "handle": 1, "slots": {"in/9/gain": 1}}])")
                                  << "error";
    QTest::newRow("hex for a number slot")
        << QByteArray(R"([{"model": "ArcoS", "handle": 1, "slots": {"in/1/gain": {"hex": "00"}}}])") << "error";
    // The slot does take hex, but one digit is half a byte, so the text itself is the error.
    QTest::newRow("odd hex") << QByteArray(R"([{"model": "ArcoS", "handle": 1, "slots": {"overlays": {"hex": "0"}}}])")
                             << "error";
    QTest::newRow("group 13") << QByteArray(R"([{"model": "ArcoS", "handle": 1, "groups": [{"group": 13}]}])")
                              << "error";
    QTest::newRow("group input 5")
        << QByteArray(R"([{"model": "Pelion", "handle": 1, "groups": [{"group": 1, "inputs": [5]}]}])") << "error";
    QTest::newRow("empty list") << QByteArray(R"({"devices": []})") << "error";
    QTest::newRow("not JSON") << QByteArray("model=ArcoS") << "error";
}

void TestSimDeviceSet::fromJson()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, summary);
    QList<SimDevice> devices;
    QString error;
    const bool ok = SimDeviceSet::fromJson(json, &devices, &error);
    if (summary == QLatin1String("error")) {
        // A refusal has to explain itself: false alone is not enough, the error text must be
        // filled in as well.
        QVERIFY(!ok);
        QVERIFY(!error.isEmpty());
        return;
    }
    QVERIFY2(ok, qPrintable(error));
    QString got;
    for (const SimDevice &d : devices)
        got += QStringLiteral("%1 %2 %3 %4 %5;")
                   .arg(d.model)
                   .arg(d.handle)
                   .arg(d.name)
                   .arg(d.firmware)
                   .arg(d.address.toString());
    QCOMPARE(got, summary);
}

void TestSimDeviceSet::expandNumbersDevices()
{
    SimDevice first;
    first.model = QStringLiteral("Pelion");
    first.handle = 0x00FF;
    first.name = QStringLiteral("Rack");
    const QList<SimDevice> devices = SimDeviceSet::expand(first, 3);
    QCOMPARE(devices.size(), 3);
    // 0x00FF + 2 = 0x0101, so the count carries over into the handle's high byte.
    QCOMPARE(devices.at(2).handle, quint16(0x0101));
    QCOMPARE(devices.at(2).name, QStringLiteral("Rack 3"));
    // A single device keeps its name without a number.
    QCOMPARE(SimDeviceSet::expand(first, 1).at(0).name, QStringLiteral("Rack"));

    // The announce carries the name the device reports.
    const NddpMessage msg = NddpMessage::fromAnnounce(devices.at(0).announce(QHostAddress(0x0A4D0002)).toAnnounce());
    QCOMPARE(msg.model, QStringLiteral("Pelion"));
    QCOMPARE(msg.ipAddress.toString(), QStringLiteral("10.77.0.2"));
    QCOMPARE(msg.handle, quint16(0x00FF));
}

void TestSimDeviceSet::storedValuesAndGroups()
{
    QList<SimDevice> devices;
    QString error;
    QVERIFY2(SimDeviceSet::fromJson(R"([{"model": "Pelion", "handle": 5,
        "groups": [{"group": 5, "inputs": [1, 3], "name": "Drums", "values": {"gain": -3}}],
        "slots": {"in/3/group/5/gain": -1, "out/2/mute": true}}])", &devices, &error), qPrintable(error));
    // Never listens: the stored values only.
    SimDeviceServer server(devices, 0);
    QCOMPARE(server.slotText(5, "in/1/group/5/gain"), QStringLiteral("-3"));
    // Input 3 gets -3 from the group's values and -1 from the slots; the entry for the single slot
    // wins.
    QCOMPARE(server.slotText(5, "in/3/group/5/gain"), QStringLiteral("-1"));
    // Input 2 is not a member of the group, so the group's gain leaves it at its default.
    QCOMPARE(server.slotText(5, "in/2/group/5/gain"), QStringLiteral("0"));
    QCOMPARE(server.slotText(5, "out/2/mute"), QStringLiteral("true"));
    // 44 72 75 6d 73 are the ASCII codes of "Drums".
    QVERIFY(server.slotText(5, "group/5/name").startsWith("Drums hex 4472756d73"));
    // Never stored: 65535, 65535; inputs 1 and 3 are bits 0 and 2.
    QString record = server.slotText(5, "overlays").section("hex ", 1);
    // Two hex digits make a byte, and each group has four bytes here: group 1 starts at digit 0,
    // group 5 at 4 * 4 * 2 = 32.
    QCOMPARE(record.mid(32, 8), QStringLiteral("ffffffff"));
    // The member bits start at byte 48, again four bytes for each group, so group 5 is at byte 48
    // + 4 = 52. Inputs 1 and 3 give 1 + 4 = 5.
    QCOMPARE(record.mid(2 * 52, 2), QStringLiteral("05"));

    QVERIFY(server.setGroup(5, 1, 300, 40, {1, 4}));
    record = server.slotText(5, "overlays").section("hex ", 1);
    // 300 is 0x012c and 40 is 0x0028, stored high byte first.
    QCOMPARE(record.left(8), QStringLiteral("012c0028"));
    // Inputs 1 and 4 are bits 0 and 3, so 1 + 8 = 9. Group 5's byte, checked next, must not change
    // along with group 1's.
    QCOMPARE(record.mid(96, 2), QStringLiteral("09"));
    QCOMPARE(record.mid(2 * 52, 2), QStringLiteral("05"));
    // Each call has one thing wrong: the group number, the input number, then a handle that no
    // device has.
    QVERIFY(!server.setGroup(5, 13, 0, 0, {}));
    QVERIFY(!server.setGroup(5, 1, 0, 0, {5}));
    QVERIFY(!server.setGroup(6, 1, 0, 0, {}));

    // A short record is stored as given.
    QVERIFY(server.setBlob(5, "overlays", QByteArray::fromHex("0102")));
    QCOMPARE(server.slotText(5, "overlays").section("hex ", 1), QStringLiteral("0102"));
    // A number slot refuses raw bytes, and a path the model does not have gives a null text
    // instead of a default.
    QVERIFY(!server.setBlob(5, "in/1/gain", "x"));
    QVERIFY(server.slotText(5, "in/9/gain").isNull());

    // A restart returns to the values the device started with.
    server.restart(600000);
    QCOMPARE(server.slotText(5, "in/3/group/5/gain"), QStringLiteral("-1"));
    // The record had been cut to two bytes above, so finding group 5's byte 52 again shows that
    // the whole record was restored.
    QCOMPARE(server.slotText(5, "overlays").section("hex ", 1).mid(2 * 52, 2), QStringLiteral("05"));
}

void TestSimDeviceSet::defaultsWithinLimits_data()
{
    QTest::addColumn<QString>("model");
    // The rows come from the slot map, so a model added there is tested without a change here.
    for (const QString &model : SlotMap::modelNames())
        QTest::newRow(qPrintable(model)) << model;
}

// A fresh simulated device holds what a real one can hold: every value the
// views limit lies within the views' range, as the device's grid keeps it
// (a value pasted or compared from it is never clamped).
void TestSimDeviceSet::defaultsWithinLimits()
{
    QFETCH(QString, model);
    SimDevice device;
    device.model = model;
    device.handle = 1;
    const SimSlotStore store(device);
    QStringList outside;
    int limited = 0;
    for (const SlotDef &slot : store.map().allSlots()) {
        const ValueLimits limits = ValueLimits::forPath(slot.path());
        if (!limits.valid)
            continue;
        // Counted so that the test cannot pass without having compared anything; the check after
        // the loop needs at least one limited slot.
        ++limited;
        const double value = slot.decode(store.value(slot.address())).toDouble();
        // The views' ends as the device's grid keeps them.
        const double lowest = qMin(limits.minimum, slot.decode(slot.encode(limits.minimum)).toDouble());
        const double highest = qMax(limits.maximum, slot.decode(slot.encode(limits.maximum)).toDouble());
        if (value < lowest || value > highest)
            outside << QStringLiteral("%1=%2 [%3, %4]")
                           .arg(slot.path())
                           .arg(value)
                           .arg(limits.minimum)
                           .arg(limits.maximum);
    }
    QVERIFY(limited > 0);
    // The values outside are collected first, so one failure names all of them for the model and
    // not just the first.
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QLatin1String(", "))));
}

QTEST_GUILESS_MAIN(TestSimDeviceSet)
#include "tst_simdeviceset.moc"
