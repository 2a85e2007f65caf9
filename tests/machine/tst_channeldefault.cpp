/*
 * Checks which default PresetLibrary::channelDefault gives for a slot path and a model, and that
 * the defaults survive a trip through the device encoding. The defaults object is read once before
 * the tests and shared by both. One test compares a fixed table of slots, models and expected
 * values, in which an invalid QVariant stands for "no default". The other builds its rows from the
 * defaults themselves, looks up each slot's definition in the SlotMap of a model that has it, and
 * compares the value with what encode and decode give back.
 */
#include <QtTest>

#include <QJsonObject>

#include "presetlibrary.h"
#include "slotdef.h"
#include "slotmap.h"

class TestChannelDefault : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void channelDefault_data();
    void channelDefault();
    void defaultsAreDeviceValues_data();
    void defaultsAreDeviceValues();

private:
    // Filled in initTestCase(), which QtTest runs ahead of the data functions and tests, and only
    // read after that.
    QJsonObject m_defaults;
};

void TestChannelDefault::initTestCase()
{
    // The member keeps its own copy, so the temporary PresetLibrary may go at the end of the
    // statement. If the object is empty, the failure in initTestCase() makes QtTest skip the test
    // functions.
    m_defaults = PresetLibrary().readDefaultsFile();
    QVERIFY(!m_defaults.isEmpty());
}

void TestChannelDefault::channelDefault_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QVariant>("expected");

    // A default-constructed QVariant is invalid; channelDefault() takes that as "this row must
    // yield no default".
    const QVariant none;
    // Each input routes to itself.
    QTest::newRow("in/3 routing") << "in/3/routing"
                                  << "Pelion" << QVariant("In 3");
    QTest::newRow("in/1 routing amp") << "in/1/routing"
                                      << "ArcoS" << QVariant("In 1");
    // Processor outputs pair up on a module, amplifier outputs have one each.
    QTest::newRow("Pelion out/1 source") << "out/1/source"
                                         << "Pelion" << QVariant("DSP A");
    QTest::newRow("Pelion out/2 source") << "out/2/source"
                                         << "Pelion" << QVariant("DSP A");
    QTest::newRow("Pelion out/3 source") << "out/3/source"
                                         << "Pelion" << QVariant("DSP B");
    // Output 6 closes the third pair (5 and 6), hence module C; output 8 closes the fourth, hence
    // D.
    QTest::newRow("Pelion out/6 source") << "out/6/source"
                                         << "Pelion" << QVariant("DSP C");
    QTest::newRow("PelionF out/8 source") << "out/8/source"
                                          << "PelionF" << QVariant("DSP D");
    // Here the output number picks the letter directly, 2 to B and 4 to D, which leaves no module
    // for output 5.
    QTest::newRow("ArcoS out/2 source") << "out/2/source"
                                        << "ArcoS" << QVariant("DSP B");
    QTest::newRow("ArcoLF out/4 source") << "out/4/source"
                                         << "ArcoLF" << QVariant("DSP D");
    QTest::newRow("ArcoS out/5 source") << "out/5/source"
                                        << "ArcoS" << none;
    QTest::newRow("unknown model source") << "out/1/source"
                                          << "Quill" << none;
    QTest::newRow("output type") << "out/7/output_type"
                                 << "Pelion" << QVariant("Analog");
    // Amplifier outputs have their own trims.
    QTest::newRow("ArcoL out_gain_oem") << "out/1/out_gain_oem"
                                        << "ArcoL" << QVariant(2);
    QTest::newRow("Pelion out_gain_oem") << "out/1/out_gain_oem"
                                         << "Pelion" << QVariant(0.0);
    QTest::newRow("ArcoSF amplifier_gain") << "out/3/amplifier_gain"
                                           << "ArcoSF" << QVariant(32);
    QTest::newRow("Pelion amplifier_gain") << "out/3/amplifier_gain"
                                           << "Pelion" << QVariant(32);
    // From the file.
    QTest::newRow("in dante_trim") << "in/2/dante_trim"
                                   << "Pelion" << QVariant(4.0);
    QTest::newRow("in high pass type") << "in/4/high_pass/type"
                                       << "ArcoS" << QVariant("24dB Butterworth");
    QTest::newRow("in eq 3 freq") << "in/1/eq/3/freq"
                                  << "Pelion" << QVariant(629.8686600646636);
    QTest::newRow("in fir shelf enabled") << "in/2/fir_high_shelf/enable"
                                          << "Pelion" << QVariant(true);
    QTest::newRow("in name") << "in/1/name"
                             << "Pelion" << QVariant("name");
    QTest::newRow("out high pass type") << "out/5/high_pass/type"
                                        << "Pelion" << QVariant("18dB Butterworth");
    QTest::newRow("out mute") << "out/1/mute"
                              << "ArcoS" << QVariant(true);
    QTest::newRow("out limiter hide") << "out/2/limiter/xmax_threshold_hide"
                                      << "Pelion" << QVariant(true);
    QTest::newRow("out eq 6 width") << "out/8/eq/6/width"
                                    << "Pelion" << QVariant(0.8370473002557332);
    QTest::newRow("out name") << "out/4/name"
                              << "ArcoS" << QVariant("FLAT");
    // No default.
    QTest::newRow("machine name") << "name"
                                  << "Pelion" << none;
    QTest::newRow("machine section not read") << "mute_all"
                                              << "Pelion" << none;
    QTest::newRow("preset slot") << "preset/3/data"
                                 << "Pelion" << none;
    QTest::newRow("unknown input field") << "in/1/preset_latency"
                                         << "Pelion" << none;
    QTest::newRow("unknown output field") << "out/1/limiter/tmax_gain_reduction"
                                          << "ArcoS" << none;
    QTest::newRow("group slot") << "in/1/group/2/gain"
                                << "Pelion" << none;
    // The number must not be cut down to channel 1 and given that channel's default.
    QTest::newRow("two-digit channel") << "in/12/gain"
                                       << "Pelion" << none;
}

void TestChannelDefault::channelDefault()
{
    QFETCH(QString, slot);
    QFETCH(QString, model);
    QFETCH(QVariant, expected);

    const QVariant value = PresetLibrary::channelDefault(m_defaults, slot, model);
    // Validity comes first, so a default that turns up where none is expected fails, and a missing
    // one fails before the values are compared.
    QCOMPARE(value.isValid(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(value, expected);
}

// A reset device is checked against the defaults by exact comparison, so every
// default of a device setting must be a value the device gives back unchanged.
// Meters are measurements and the amplifier voltage default is known not to
// be a device value; the reset check leaves both out.
void TestChannelDefault::defaultsAreDeviceValues_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("model");

    const QJsonObject defaults = PresetLibrary().readDefaultsFile();
    // Matched against whole keys, so "meter" skips that one key and not a longer key containing
    // the word.
    const QStringList skipped { "meter", "limiter/vx_threshold_volts" };
    for (const QString &section : { QStringLiteral("input"), QStringLiteral("output") }) {
        // The keys carry no channel number, so one channel stands for all: "dante_trim" becomes
        // "in/2/dante_trim".
        const QString prefix = section == QLatin1String("input") ? "in/2/" : "out/2/";
        // Held in a local because toObject() returns a new object on each call, and both iterators
        // must belong to the same one. A section missing from the defaults gives an empty object
        // and adds no rows.
        const QJsonObject values = defaults.value(section).toObject();
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            if (skipped.contains(it.key()))
                continue;
            // A slot the Pelion map does not know is tried on ArcoS. If that map lacks it too, the
            // row is still added and the test fails with "not a device slot".
            const QString slot = prefix + it.key();
            // Some output settings exist on one family only.
            const QString model
                = SlotMap::slotMapForModel("Pelion").slotByName(slot).isValid() ? "Pelion" : "ArcoS";
            QTest::newRow(qPrintable(slot)) << slot << model;
        }
    }
}

void TestChannelDefault::defaultsAreDeviceValues()
{
    QFETCH(QString, slot);
    QFETCH(QString, model);

    const SlotDef def = SlotMap::slotMapForModel(model).slotByName(slot);
    QVERIFY2(def.isValid(), "not a device slot");
    const QVariant value = PresetLibrary::channelDefault(m_defaults, slot, model);
    QVERIFY(value.isValid());
    // The round trip a value makes when it is written to the device and read back, done here
    // without a device.
    const QVariant back = def.decode(def.encode(value));
    // Exactly, not within QCOMPARE's tolerance for doubles.
    if (value.type() == QVariant::Double)
        QVERIFY2(back.toDouble() == value.toDouble(),
            qPrintable(QString::number(value.toDouble(), 'g', 17) + " reads back as "
                + QString::number(back.toDouble(), 'g', 17)));
    else
        QCOMPARE(back, value);
}

// Runs on a QCoreApplication, without a GUI. The moc file is included below because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(TestChannelDefault)
#include "tst_channeldefault.moc"
