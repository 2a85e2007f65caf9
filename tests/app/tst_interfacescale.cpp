/*
 * Exercises InterfaceScale without a window, through settings kept in a temporary directory and
 * the QT_SCALE_FACTOR variable of the test process. Reading, choosing and applying are tested
 * apart, because a choice is stored at once but takes effect only at the next start. The
 * environment and the application's names are global to the process, so the tests set them before
 * use.
 */
#include "interfacescale.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// The interface size preference: what a stored value means, what a choice
// stores, and what start-up hands to Qt.
class TestInterfaceScale : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void storedPercent_data();
    void storedPercent();
    void choiceStoredForNextStart();
    void startupScale_data();
    void startupScale();

private:
    QTemporaryDir m_dir;
};

void TestInterfaceScale::storedPercent_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("percent");
    QTest::newRow("none") << QVariant() << 100;
    QTest::newRow("125") << QVariant(125) << 125;
    QTest::newRow("200 as text") << QVariant("200") << 200;
    // A sensible number that is not on offer falls back to 100 just as the absurd ones do; it is
    // not rounded to a neighbour.
    QTest::newRow("not a choice") << QVariant(175) << 100;
    QTest::newRow("huge") << QVariant(100000) << 100;
    QTest::newRow("negative") << QVariant(-150) << 100;
    QTest::newRow("not a number") << QVariant("big") << 100;
}

void TestInterfaceScale::storedPercent()
{
    QFETCH(QVariant, stored);
    QFETCH(int, percent);
    QSettings settings(m_dir.filePath("stored.ini"), QSettings::IniFormat);
    settings.clear();
    if (stored.isValid())
        settings.setValue(InterfaceScale::Key, stored);
    // A warning is expected only when a stored value is replaced. "big" converts to 0 and so
    // counts as replaced, while a missing value is silent. An announced message that does not come
    // fails the test.
    if (percent == 100 && stored.isValid() && stored.toInt() != 100)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Interface size .* 100 % is used"));
    QCOMPARE(InterfaceScale::storedPercent(settings), percent);
}

void TestInterfaceScale::choiceStoredForNextStart()
{
    // Must come before any default QSettings object is made, as those take their location from
    // this path and the two names below.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    QCoreApplication::setOrganizationName("ScaleTest");
    QCoreApplication::setApplicationName("ScaleTest");
    InterfaceScale scale(100);
    QSignalSpy chosen(&scale, &InterfaceScale::chosenPercentChanged);
    // 130 is refused and emits nothing, so the single signal counted below belongs to 150.
    QVERIFY(!scale.actionChoose(130));
    QVERIFY(scale.actionChoose(150));
    QCOMPARE(chosen.count(), 1);
    // The window keeps its size until the next start.
    QCOMPARE(scale.percent(), 100);
    QCOMPARE(scale.chosenPercent(), 150);
    QCOMPARE(InterfaceScale::storedPercent(QSettings()), 150);
}

void TestInterfaceScale::startupScale_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<QByteArray>("userFactor");
    QTest::addColumn<QByteArray>("factor");
    // An empty factor column stands for a variable that is not set at all.
    QTest::newRow("100 % leaves Qt alone") << 100 << QByteArray() << QByteArray();
    QTest::newRow("125 %") << 125 << QByteArray() << QByteArray("1.25");
    QTest::newRow("200 %") << 200 << QByteArray() << QByteArray("2");
    QTest::newRow("the user's own factor wins") << 150 << QByteArray("1.1") << QByteArray("1.1");
}

void TestInterfaceScale::startupScale()
{
    QFETCH(int, percent);
    QFETCH(QByteArray, userFactor);
    QFETCH(QByteArray, factor);
    qunsetenv("QT_SCALE_FACTOR");
    if (!userFactor.isEmpty())
        qputenv("QT_SCALE_FACTOR", userFactor);
    InterfaceScale::applyAtStartup(percent);
    // The factor is the percentage divided by 100 in its shortest form: 125 gives "1.25" and 200
    // gives "2".
    QCOMPARE(qgetenv("QT_SCALE_FACTOR"), factor);
    QVERIFY(QCoreApplication::testAttribute(Qt::AA_EnableHighDpiScaling));
    qunsetenv("QT_SCALE_FACTOR");
}

QTEST_GUILESS_MAIN(TestInterfaceScale)
#include "tst_interfacescale.moc"
