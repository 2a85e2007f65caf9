// The choice of the views' renderer: Qt Quick's software renderer where
// OpenGL is a software rasterizer (as under Xvfb), OpenGL elsewhere, and the
// user's own choice kept.
#include "viewrenderer.h"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtTest>

// Checks the choice in three steps: classification of renderer strings by a table, an environment
// setting that wins, and the full path from probing OpenGL to a drawn pixel. The slots run in
// declaration order, and that order matters: the last one sets the scene graph backend for the
// whole process, while the one before it expects that backend still unset.
class TestViewRenderer : public QObject
{
    Q_OBJECT

private slots:
    void softwareRasterizers_data();
    void softwareRasterizers();
    void backendInTheEnvironmentIsKept();
    void softwareRasterizerGetsTheSoftwareRenderer();
};

void TestViewRenderer::softwareRasterizers_data()
{
    QTest::addColumn<QString>("renderer");
    QTest::addColumn<bool>("software");
    QTest::newRow("Mesa llvmpipe") << "llvmpipe (LLVM 15.0.6, 256 bits)" << true;
    QTest::newRow("Mesa softpipe") << "softpipe" << true;
    QTest::newRow("Mesa swrast") << "Software Rasterizer" << true;
    QTest::newRow("OpenSWR") << "SWR (LLVM 15.0.6, 256 bits)" << true;
    QTest::newRow("Windows' own") << "GDI Generic" << true;
    // "Mesa" alone must not count as software, since its hardware drivers carry the name too.
    QTest::newRow("Intel") << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" << false;
    // Mesa's drivers for real graphics processors name LLVM too.
    QTest::newRow("AMD") << "AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-17-amd64)" << false;
    QTest::newRow("NVIDIA") << "NVIDIA GeForce GTX 1050/PCIe/SSE2" << false;
    QTest::newRow("VMware's, drawn by the host's GPU") << "SVGA3D; build: RELEASE;  LLVM;" << false;
    // An empty string names no rasterizer, so it must not select the software renderer.
    QTest::newRow("empty") << "" << false;
}

void TestViewRenderer::softwareRasterizers()
{
    QFETCH(QString, renderer);
    QFETCH(bool, software);
    QCOMPARE(ViewRenderer::isSoftwareRasterizer(renderer), software);
}

void TestViewRenderer::backendInTheEnvironmentIsKept()
{
    qputenv("QT_QUICK_BACKEND", "software");
    QVERIFY(ViewRenderer::backendChosenByUser());
    // Registered before the call that logs it; Qt Test also fails the function if the message
    // never comes, so this checks the log line as well.
    QTest::ignoreMessage(QtInfoMsg, "Views drawn by the Qt Quick backend set in the environment: software");
    QVERIFY(!ViewRenderer::chooseForThisMachine());
    // The variable alone decides: nothing was set through the Qt Quick API.
    QCOMPARE(QQuickWindow::sceneGraphBackend(), QString());
    // Left set, the variable would make the next test's choice return false.
    qunsetenv("QT_QUICK_BACKEND");
    QVERIFY(!ViewRenderer::backendChosenByUser());
}

void TestViewRenderer::softwareRasterizerGetsTheSoftwareRenderer()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display (./test provides one)");
    const QString renderer = ViewRenderer::probeOpenGlRenderer();
    QVERIFY2(!renderer.isEmpty(), "no OpenGL context on this display");
    // With a graphics driver the software branch cannot be reached, so the rest is skipped, not
    // failed.
    if (!ViewRenderer::isSoftwareRasterizer(renderer))
        QSKIP(qPrintable(QStringLiteral("this display draws with a graphics driver: %1").arg(renderer)));

    QTest::ignoreMessage(QtInfoMsg,
                         QRegularExpression(QStringLiteral("^Views drawn by Qt Quick's software renderer, which "
                                                           "repaints only what changed: OpenGL here is the software "
                                                           "rasterizer ")));
    // Must come before the first window is created, because Qt Quick fixes its backend then.
    QVERIFY(ViewRenderer::chooseForThisMachine());
    QCOMPARE(QQuickWindow::sceneGraphBackend(), QStringLiteral("software"));

    // A window made afterwards draws with it.
    QQuickWindow window;
    window.resize(64, 64);
    window.setColor(Qt::red);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(window.rendererInterface());
    QCOMPARE(window.rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    // (32, 32) is the middle of the 64x64 window, so red there shows that the renderer really
    // painted; the grab is retried until it does.
    QTRY_COMPARE(window.grabWindow().pixelColor(32, 32), QColor(Qt::red));
}

QTEST_MAIN(TestViewRenderer)
#include "tst_viewrenderer.moc"
