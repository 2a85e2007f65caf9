// The snapshot and merge views in a real window, driven with real mouse and
// key events, against a system of virtual machines and one made dirty by
// the reports of a device.
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

#include "differencemodel.h"
#include "machine.h"
#include "parameter.h"
#include "snapshotstore.h"
#include "startup.h"
#include "system.h"

class TstSnapshotViews : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void takeAndRecallOnlyEq();
    void mergeFromTheWindow();

private:
    std::unique_ptr<QQuickView> show(System *system, const QString &file);
    static QQuickItem *find(QQuickItem *root, const QString &name);
    static bool click(QQuickView *view, const QString &name);
};

void TstSnapshotViews::initTestCase()
{
    ComMessage::registerMetaType();
    QStandardPaths::setTestModeEnabled(true);
    Startup::registerQmlTypes();
}

std::unique_ptr<QQuickView> TstSnapshotViews::show(System *system, const QString &file)
{
    auto view = std::make_unique<QQuickView>();
    view->rootContext()->setContextProperty(QStringLiteral("system"), system);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(1000, 600);
    view->setSource(QUrl(QStringLiteral("qrc:/ui/") + file));
    if (view->status() != QQuickView::Ready) {
        qWarning() << view->errors();
        return nullptr;
    }
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()))
        return nullptr;
    return view;
}

QQuickItem *TstSnapshotViews::find(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name && root->isVisible())
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = find(child, name))
            return found;
    }
    return nullptr;
}

bool TstSnapshotViews::click(QQuickView *view, const QString &name)
{
    QQuickItem *item = nullptr;
    if (!QTest::qWaitFor([&] { return (item = find(view->rootObject(), name)) != nullptr; }, 5000))
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

void TstSnapshotViews::takeAndRecallOnlyEq()
{
    System system(nullptr, ComClientTiming(), 200);
    system.actionAddVirtualMachine();
    Machine *m = system.machineMap().last();
    system.setCurrentMachine(m);
    m->writeParameter("out/1/eq/2/gain", -3.0);
    auto view = show(&system, QStringLiteral("SnapshotsView.qml"));
    QVERIFY(view);

    QVERIFY(click(view.get(), "snapshotName"));
    for (const char c : QByteArray("Verse"))
        QTest::keyClick(view.get(), c);
    QVERIFY(click(view.get(), "snapshotTake"));
    QTRY_COMPARE(system.snapshots()->names(), QStringList({"Verse"}));

    m->writeParameter("out/1/eq/2/gain", 2.0);
    m->writeParameter("in/1/gain", -9.0);
    QVERIFY(click(view.get(), "snapshot_Verse"));
    QTRY_COMPARE(system.differences()->rowCount(), 2);
    QVERIFY(find(view->rootObject(), "differenceLeft_out/1/eq/2/gain"));

    QVERIFY(click(view.get(), "snapshotScope_eq"));
    QVERIFY(click(view.get(), "snapshotRecall"));
    QTRY_COMPARE(m->parameter("out/1/eq/2/gain")->value().toDouble(), -3.0);
    QCOMPARE(m->parameter("in/1/gain")->value().toDouble(), -9.0);
    QCOMPARE(m->parameter("mute_all")->value().toBool(), false);
}

void TstSnapshotViews::mergeFromTheWindow()
{
    System system(nullptr, ComClientTiming(), 200);
    system.actionAddVirtualMachine();
    Machine *m = system.machineMap().last();
    m->writeParameter("out/1/eq/2/gain", -3.0);
    m->writeParameter("in/1/gain", -9.0);
    const auto report = [m](const QString &name, const QVariant &v) {
        m->handleComMessage(ComMessage(quint16(m->handle()), ComMessage::Write, name, v));
    };
    m->handleComMessage(ComMessage(quint16(m->handle()), ComMessage::Connected));
    for (const QString &name : m->parameterNames()) {
        if (name != QLatin1String("device_handle") && Machine::isRefreshableParameter(name))
            report(name, m->parameter(name)->value());
    }
    report("out/1/eq/2/gain", 4.0);
    report("in/1/gain", -1.0);
    report("device_handle", QByteArray("\x00\x07", 2));
    QCOMPARE(m->connectionStatus(), Machine::ConnectedDirty);

    auto view = show(&system, QStringLiteral("ConflictMergeView.qml"));
    QVERIFY(view);
    QVERIFY(QMetaObject::invokeMethod(view->rootObject(), "open", Q_ARG(QVariant, QVariant::fromValue(m))));
    QTRY_COMPARE(system.differences()->rowCount(), 2);
    // The EQ line from the device, the gains left to the session.
    QVERIFY(click(view.get(), "differenceRight_out/1/eq/2/gain"));
    QTRY_VERIFY(system.differences()->data(system.differences()->index(1), DifferenceModel::TakesRightRole).toBool());
    QVERIFY(click(view.get(), "conflictMerge"));
    QTRY_COMPARE(m->connectionStatus(), Machine::ResolvingConflicts);
    report("device_handle", QByteArray("\x00\x07", 2));
    QCOMPARE(m->connectionStatus(), Machine::Connected);
    QCOMPARE(m->parameter("out/1/eq/2/gain")->value().toDouble(), 4.0);
    QCOMPARE(m->parameter("in/1/gain")->value().toDouble(), -9.0);
}

QTEST_MAIN(TstSnapshotViews)
#include "tst_snapshotviews.moc"
