/*
 * Gives the EQ of a virtual machine or a group known values, carries them through the clipboard or
 * an EQ file, and compares what arrives with what left. The copy, paste, save and load actions
 * work on the EQ currently selected in System, so a test selects its source or target before it
 * calls one. A new System is made for each test function and data row, while the temporary
 * directory is shared by the whole run.
 */
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include "group.h"
#include "jsonfile.h"
#include "machine.h"
#include "parametric.h"
#include "parameter.h"
#include "system.h"

// EQ copy and paste, EQ files and their limits, between virtual machines.
class TstEqClipboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup() { m_system.reset(); }
    void inputToInputOfAnotherMachine();
    void hiddenCellsNeitherCopiedNorPasted();
    void compressedFileReadsIndependently();
    void nullEqChangesNothing();
    void fileValuesClampedToViewLimits();
    void hostileMembersRefused_data();
    void hostileMembersRefused();
    void unwritableLocationReported();

private:
    Machine *addMachine();
    void show(Machine *m, int input, int output);

    QTemporaryDir m_dir;
    std::unique_ptr<System> m_system;
};

void TstEqClipboard::initTestCase()
{
    // Sends QStandardPaths to test locations, so that files placed through it do not land among
    // the user's own.
    QStandardPaths::setTestModeEnabled(true);
    ComMessage::registerMetaType();
    QVERIFY(m_dir.isValid());
}

void TstEqClipboard::init()
{
    m_system = std::make_unique<System>();
    m_system->actionSetNetworkEnabled(false);
}

// Returns the entry with the highest key of the machine map. That is the machine just added as
// long as a new one gets a higher handle than those before it, which the tests with two machines
// depend on.
Machine *TstEqClipboard::addMachine()
{
    m_system->actionAddVirtualMachine();
    return m_system->machineMap().last();
}

// Selects the EQ the next System action works on. The input counts from 0 and the output from 1,
// with output 0 meaning the input's own EQ: (m, 1, 0) is in/2 and (m, 0, 3) is out/3.
void TstEqClipboard::show(Machine *m, int input, int output)
{
    m_system->setCurrentMachine(m);
    m_system->actionSetSettingsEqId(input);
    m_system->actionSetSubSettingsEqId(output);
}

void TstEqClipboard::inputToInputOfAnotherMachine()
{
    Machine *a = addMachine();
    Machine *b = addMachine();
    a->writeParameter("in/2/eq/3/gain", 4.5);
    a->writeParameter("in/2/eq/3/freq", 2500.0);
    a->writeParameter("in/2/low_shelf/1/slope", 6.0);
    a->writeParameter("in/2/high_pass/freq", 80.0);
    const QVariant gainBefore = b->parameter("in/4/gain")->value();

    show(a, 1, 0);
    m_system->actionCopyCurrentEq();
    // The keys are relative to the channel: in/2/eq/3/gain is stored as eq/3/gain, which is what
    // lets the same object fit in/4 of another machine. The channel's gain is not part of the EQ,
    // so a paste must leave it alone.
    const QJsonObject copied = a->eqToJson(1, 0).toObject();
    QVERIFY(copied.contains("eq/3/gain"));
    QVERIFY(copied.contains("high_pass/freq"));
    QVERIFY(!copied.contains("gain"));
    show(b, 3, 0);
    m_system->actionPasteCurrentEq();
    QCOMPARE(b->eqToJson(3, 0).toObject(), copied);
    QCOMPARE(b->parameter("in/4/gain")->value(), gainBefore);
    QVERIFY(QFile::exists(System::eqClipboardPath()));
}

void TstEqClipboard::hiddenCellsNeitherCopiedNorPasted()
{
    Machine *a = addMachine();
    Machine *b = addMachine();
    a->writeParameter("out/3/eq/5/freq_hide", true);
    a->writeParameter("out/3/eq/5/gain", 6.0);
    a->writeParameter("out/3/eq/2/gain", -4.0);
    const QJsonObject eq = a->eqToJson(0, 3).toObject();
    QVERIFY(eq.contains("eq/2/gain"));
    QVERIFY(!eq.contains("eq/5/gain"));
    QVERIFY(!eq.contains("eq/5/freq"));

    show(a, 0, 3);
    m_system->actionCopyCurrentEq();
    // Output 4 with cell 5 hidden by its preset, and with cell 5 shown.
    for (bool hidden : {true, false}) {
        b->writeParameter("out/4/eq/5/freq_hide", hidden);
        b->writeParameter("out/4/eq/5/gain", -2.0);
        // Cell 2 goes back to 0 in both passes, so the -4 found after the second paste cannot be
        // left from the first.
        b->writeParameter("out/4/eq/2/gain", 0.0);
        show(b, 0, 4);
        m_system->actionPasteCurrentEq();
        QCOMPARE(b->parameter("out/4/eq/2/gain")->value().toDouble(), -4.0);
        QCOMPARE(b->parameter("out/4/eq/5/gain")->value().toDouble(), -2.0);
        QCOMPARE(b->parameter("out/4/eq/5/freq_hide")->value().toBool(), hidden);
    }
}

void TstEqClipboard::compressedFileReadsIndependently()
{
    Machine *a = addMachine();
    a->writeParameter("in/1/eq/1/gain", 3.0);
    show(a, 0, 0);
    const QString path = m_dir.filePath("house.crdeq");
    QVERIFY(m_system->actionSaveCurrentEQ(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.size() > 4);
    // qCompress puts the uncompressed length in front of the data as four bytes, highest first: 00
    // 00 01 2C is 256 + 44 = 300. The cast to quint8 comes first because char may be signed, and a
    // byte above 127 would otherwise spread its sign bit over the upper bits.
    const quint32 length = (quint32(quint8(bytes[0])) << 24) | (quint32(quint8(bytes[1])) << 16)
                           | (quint32(quint8(bytes[2])) << 8) | quint32(quint8(bytes[3]));
    const QByteArray text = qUncompress(bytes);
    QCOMPARE(quint32(text.size()), length);
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    QVERIFY(doc.isObject());
    QCOMPARE(doc.object().keys(), QStringList{"EQ_params"});
    QCOMPARE(doc.object().value("EQ_params").toObject(), a->eqToJson(0, 0).toObject());

    // And back onto another input.
    Machine *b = addMachine();
    show(b, 2, 0);
    m_system->actionLoadEQFromFile(path);
    QCOMPARE(b->parameter("in/3/eq/1/gain")->value().toDouble(), 3.0);
}

void TstEqClipboard::nullEqChangesNothing()
{
    const QString path = m_dir.filePath("none.json");
    m_system->setCurrentMachine(nullptr);
    QVERIFY(m_system->actionSaveCurrentEQ(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // isNull() is false for a missing key, which reads as undefined, so this asks for EQ_params to
    // be present with an explicit null. Saving with no machine selected still succeeds and writes
    // that.
    QVERIFY(QJsonDocument::fromJson(file.readAll()).object().value("EQ_params").isNull());

    Machine *a = addMachine();
    a->writeParameter("in/1/eq/2/gain", -5.0);
    a->writeParameter("in/1/eq/2/freq", 400.0);
    const QJsonObject before = a->eqToJson(0, 0).toObject();
    show(a, 0, 0);
    m_system->actionLoadEQFromFile(path);
    QCOMPARE(a->eqToJson(0, 0).toObject(), before);
    // Nor does a file that is not an EQ file.
    QFile junk(m_dir.filePath("junk.crdeq"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not compressed");
    junk.close();
    m_system->actionLoadEQFromFile(junk.fileName());
    QCOMPARE(a->eqToJson(0, 0).toObject(), before);
}

void TstEqClipboard::fileValuesClampedToViewLimits()
{
    const QString path = m_dir.filePath("wild.json");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"EQ_params": {"eq/1/gain": 99, "eq/1/freq": -5, "eq/1/width": 40,
                  "low_shelf/1/slope": 1, "high_pass/freq": 1e9, "fir_high_shelf/freq": 5}})");
    file.close();
    Machine *a = addMachine();
    show(a, 0, 0);
    m_system->actionLoadEQFromFile(path);
    // Values outside the range end at its nearest limit: gain 99 becomes 15, frequency -5 becomes
    // 10, width 40 about 5.2 and slope 1 becomes 6. The two filter frequencies are checked as
    // bounds, not as exact values.
    QCOMPARE(a->parameter("in/1/eq/1/gain")->value().toDouble(), 15.0);
    QVERIFY(qAbs(a->parameter("in/1/eq/1/freq")->value().toDouble() - 10.0) < 0.01);
    QVERIFY(qAbs(a->parameter("in/1/eq/1/width")->value().toDouble() - 5.2) < 0.05);
    QCOMPARE(a->parameter("in/1/low_shelf/1/slope")->value().toDouble(), 6.0);
    QVERIFY(a->parameter("in/1/high_pass/freq")->value().toDouble() <= 25586);
    QVERIFY(a->parameter("in/1/fir_high_shelf/freq")->value().toDouble() >= 1999);
}

void TstEqClipboard::hostileMembersRefused_data()
{
    QTest::addColumn<bool>("onGroup");
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<double>("expected"); // NaN: the value it had
    const double kept = qQNaN();
    for (bool onGroup : {false, true}) {
        const char *target = onGroup ? "group: " : "machine: ";
        QTest::addRow("%stext number", target) << onGroup << QByteArray(R"("99")") << kept;
        QTest::addRow("%sboolean", target) << onGroup << QByteArray("true") << kept;
        QTest::addRow("%sobject", target) << onGroup << QByteArray(R"({"value": 99})") << kept;
        QTest::addRow("%sarray", target) << onGroup << QByteArray("[99]") << kept;
        // 1e308 still fits a double and so counts as a number to be limited, to 15 or -15. 1e999
        // is beyond a double and has to leave the gain as it was.
        QTest::addRow("%shuge", target) << onGroup << QByteArray("1e308") << 15.0;
        QTest::addRow("%shuge negative", target) << onGroup << QByteArray("-1e308") << -15.0;
        QTest::addRow("%sbeyond double", target) << onGroup << QByteArray("1e999") << kept;
    }
}

// A member of the wrong type, or a number no view allows, never reaches the
// gain: the type is refused (the gain keeps its value), the number limited.
void TstEqClipboard::hostileMembersRefused()
{
    QFETCH(bool, onGroup);
    QFETCH(QByteArray, member);
    QFETCH(double, expected);
    const QString path = m_dir.filePath("hostile.crdeq");
    const QByteArray text = R"({"EQ_params": {"eq/3/gain": )" + member + "}}";
    QVERIFY(JsonFile::writeBytes(path, qCompress(text)));

    std::function<double()> gain;
    if (onGroup) {
        m_system->actionAddGroup();
        QVERIFY(!m_system->groupMap().isEmpty());
        Group *group = m_system->groupMap().last();
        // With no machine selected, the load has the group as its target. The cell list counts
        // from 0, so at(2) is the eq/3 named in the file.
        m_system->setCurrentMachine(nullptr);
        m_system->setCurrentGroup(group);
        group->eqCells().at(2)->gain()->actionSet(-4.0);
        gain = [group] { return group->eqCells().at(2)->gain()->value(); };
    } else {
        Machine *a = addMachine();
        show(a, 1, 0);
        a->writeParameter("in/2/eq/3/gain", -4.0);
        gain = [a] { return a->parameter("in/2/eq/3/gain")->value().toDouble(); };
    }
    const double before = gain();
    // Makes sure the -4 took hold first; otherwise an unchanged gain would prove nothing about the
    // refusal.
    QVERIFY(qAbs(before + 4.0) < 0.01);
    m_system->actionLoadEQFromFile(path);
    const double after = gain();
    if (qIsNaN(expected))
        QCOMPARE(after, before);
    else
        QVERIFY2(qAbs(after - expected) < 0.01, qPrintable(QString::number(after)));
}

void TstEqClipboard::unwritableLocationReported()
{
    Machine *a = addMachine();
    show(a, 0, 0);
    // Has to come before the call that logs. It also fails the test if no such message arrives, so
    // the error report is checked as well as the false result.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("Can't open file"));
    QVERIFY(!m_system->actionSaveCurrentEQ(m_dir.filePath("missing/dir/x.crdeq")));
}

QTEST_GUILESS_MAIN(TstEqClipboard)
#include "tst_eqclipboard.moc"
