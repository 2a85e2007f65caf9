/*
 * Checks the start-up helpers: window size limits, the stored choice of software rendering, the
 * splash text, and the types offered to QML. The first three compare return values directly. The
 * QML tests register the types, compile a small document from a string and look at the error text
 * or at the created object, so they cover the names and enum values that QML code sees.
 */
#include "startup.h"

#include "graphdata.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void minimumWindowSize_data();
    void minimumWindowSize();
    void forcedSoftwareRendering_data();
    void forcedSoftwareRendering();
    void splashText();
    void uncreatableTypes_data();
    void uncreatableTypes();
    void workspaceViewIds();
    void graphTypesAreCreatable();
};

// Width and height are limited separately, to 1024 and 640 or to the screen if that is smaller:
// 1280x500 gives 1024x500.
void TestStartup::minimumWindowSize_data()
{
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("minimum");

    QTest::newRow("small screen") << QSize(800, 600) << QSize(800, 600);
    QTest::newRow("full hd") << QSize(1920, 1040) << QSize(1024, 640);
    QTest::newRow("wide but short") << QSize(1280, 500) << QSize(1024, 500);
    QTest::newRow("exact") << QSize(1024, 640) << QSize(1024, 640);
}

void TestStartup::minimumWindowSize()
{
    QFETCH(QSize, available);
    QFETCH(QSize, minimum);
    QCOMPARE(Startup::minimumWindowSize(available), minimum);
}

void TestStartup::forcedSoftwareRendering_data()
{
    QTest::addColumn<QString>("stored"); // empty: key absent
    QTest::addColumn<int>("expected"); // -1 absent, 0 false, 1 true

    QTest::newRow("absent") << QString() << -1;
    QTest::newRow("true") << "true" << 1;
    QTest::newRow("false") << "false" << 0;
    QTest::newRow("one") << "1" << 1;
    QTest::newRow("zero") << "0" << 0;
}

void TestStartup::forcedSoftwareRendering()
{
    QFETCH(QString, stored);
    QFETCH(int, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    {
        // The writer goes out of scope before the file is read again, which makes it write its
        // values to disk.
        QSettings writer(path, QSettings::IniFormat);
        // Keeps the file from being empty in the "absent" row, so that row tests a missing key and
        // not a missing file.
        writer.setValue("unrelated", 3);
        if (!stored.isEmpty())
            writer.setValue(Startup::softwareRenderingKey, stored);
    }
    const QSettings settings(path, QSettings::IniFormat);
    const std::optional<bool> forced = Startup::forcedSoftwareRendering(settings);
    // An absent key must give no value at all, which differs from a stored false: -1 expects an
    // empty optional, 0 one that holds false.
    QCOMPARE(forced.has_value(), expected >= 0);
    if (forced)
        QCOMPARE(*forced, expected == 1);
}

void TestStartup::splashText()
{
    QCOMPARE(Startup::splashText(), QStringLiteral("Vossa Cardela\n version 1.8.10"));
}

void TestStartup::uncreatableTypes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("refusal");
    for (const char *type : {"Machine", "Input", "Output", "Limiter", "Preset", "WorkspaceView", "SelectParam",
                             "Curve"})
        QTest::newRow(type) << type << QStringLiteral("can't create %1 from QML").arg(QLatin1String(type));
    // Stands apart from the loop because the refusal names EqualizerCell and not the type that was
    // asked for.
    QTest::newRow("Parametric") << "Parametric" << "can't create EqualizerCell from QML";
}

void TestStartup::uncreatableTypes()
{
    QFETCH(QString, type);
    QFETCH(QString, refusal);
    Startup::registerQmlTypes();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // For Input this compiles "import Cardela 1.0" followed by "Input {}". The type has to be
    // known but refused, so the error text is compared as well; an unregistered name would also be
    // an error.
    component.setData(QStringLiteral("import Cardela 1.0\n%1 {}\n").arg(type).toUtf8(), QUrl());
    QVERIFY(component.isError());
    QVERIFY2(component.errorString().contains(refusal), qPrintable(component.errorString()));
}

// The views compare the workspace view id with these names.
void TestStartup::workspaceViewIds()
{
    Startup::registerQmlTypes();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.0\nimport Cardela 1.0\nQtObject {\n"
                      "property var ids: [WorkspaceView.SetupView, WorkspaceView.TuningView,\n"
                      "                   WorkspaceView.MonitoringView, WorkspaceView.ModulesView]\n}\n",
                      QUrl());
    // create gives null on an error. Declared after the engine, the object is destroyed before it.
    QScopedPointer<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    // Pins the numbers to the order in the list: SetupView 0, TuningView 1, MonitoringView 2,
    // ModulesView 3. Reordering the enum breaks this.
    QCOMPARE(object->property("ids").toList(), (QVariantList{0, 1, 2, 3}));
}

// The EQ views create their graphs and curve items themselves.
void TestStartup::graphTypesAreCreatable()
{
    Startup::registerQmlTypes();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // CurveItem takes its curve from the graph next to it, so this also covers the binding between
    // the two types.
    component.setData("import QtQuick 2.7\nimport Cardela 1.0\nItem {\n"
                      "property GraphData graph: GraphData { xMin: 20; xMax: 20000; width: 740 }\n"
                      "CurveItem { curve: graph.globalCurve }\n}\n",
                      QUrl());
    QScopedPointer<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto *graph = object->property("graph").value<GraphData *>();
    QVERIFY(graph);
    // The width set in QML has reached the C++ object.
    QCOMPARE(graph->width(), 740);
    // Setting the properties only marks the graph for an update, which is still waiting here
    // because no event loop has run since.
    QVERIFY(graph->isUpdatePending());
}

// Creating these objects needs no window, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
