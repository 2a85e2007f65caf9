#include <QtTest>

#include "simdeviceset.h"

class TestSimDeviceSet : public QObject
{
    Q_OBJECT
private slots:
    void fromJson_data();
    void fromJson();
    void expandNumbersDevices();
};

void TestSimDeviceSet::fromJson_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("summary"); // "model handle name firmware address;..." or "error"

    QTest::newRow("object with list")
        << QByteArray(R"({"devices": [{"model": "ArcoL", "handle": "0x1234", "name": "Left", "firmware": 259}]})")
        << "ArcoL 4660 Left 259 ;";
    QTest::newRow("plain array, reported model, defaults")
        << QByteArray(R"([{"model": "QuillF", "handle": 7}])") << "PelionF 7 PelionF 256 ;";
    QTest::newRow("count and address")
        << QByteArray(R"([{"model": "ArcoS", "handle": 10, "name": "Amp", "count": 2, "address": "10.77.0.20"}])")
        << "ArcoS 10 Amp 1 256 10.77.0.20;ArcoS 11 Amp 2 256 10.77.0.21;";
    QTest::newRow("unknown model") << QByteArray(R"([{"model": "Heron", "handle": 1}])") << "error";
    QTest::newRow("handle missing") << QByteArray(R"([{"model": "ArcoS"}])") << "error";
    QTest::newRow("handle too big") << QByteArray(R"([{"model": "ArcoS", "handle": 65536}])") << "error";
    QTest::newRow("handles run past the top")
        << QByteArray(R"([{"model": "ArcoS", "handle": 65535, "count": 2}])") << "error";
    QTest::newRow("address not IPv4") << QByteArray(R"([{"model": "ArcoS", "handle": 1, "address": "x"}])")
                                      << "error";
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
    QCOMPARE(devices.at(2).handle, quint16(0x0101));
    QCOMPARE(devices.at(2).name, QStringLiteral("Rack 3"));
    QCOMPARE(SimDeviceSet::expand(first, 1).at(0).name, QStringLiteral("Rack"));

    // The announce carries the name the device reports.
    const NddpMessage msg = NddpMessage::fromAnnounce(devices.at(0).announce(QHostAddress(0x0A4D0002)).toAnnounce());
    QCOMPARE(msg.model, QStringLiteral("Pelion"));
    QCOMPARE(msg.ipAddress.toString(), QStringLiteral("10.77.0.2"));
    QCOMPARE(msg.handle, quint16(0x00FF));
}

QTEST_APPLESS_MAIN(TestSimDeviceSet)
#include "tst_simdeviceset.moc"
