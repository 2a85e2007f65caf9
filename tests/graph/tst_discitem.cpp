#include "discitem.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

// The round lamp drawn from a shared texture, in a real window beside the
// rounded Rectangle it stands in for.
class TestDiscItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void drawsAsTheRoundedRectangle_data();
    void drawsAsTheRoundedRectangle();
    void followsItsLookAndANewSceneGraph();
};

namespace {

const char *const scene = R"(
import QtQuick 2.7
import QtQuick.Window 2.2
import Cardela 1.0
Window {
    width: 80; height: 40; visible: true; color: "black"
    property alias rectangle: rectangle
    property alias disc: disc
    Rectangle { id: rectangle; x: 10; y: 10; width: 15; height: 15; radius: 7.5 }
    DiscItem { id: disc; x: 40; y: 10; width: 15; height: 15 }
    DiscItem { x: 60; y: 10; width: 15; height: 15; color: disc.color; borderColor: disc.borderColor; borderWidth: disc.borderWidth }
}
)";

struct Scene
{
    QQmlEngine engine;
    QScopedPointer<QObject> root;
    QQuickWindow *window = nullptr;
    QObject *rectangle = nullptr;
    QObject *disc = nullptr;

    bool load(QString *error)
    {
        QQmlComponent component(&engine);
        component.setData(scene, QUrl());
        root.reset(component.create());
        window = qobject_cast<QQuickWindow *>(root.data());
        if (!window) {
            *error = component.errorString();
            return false;
        }
        rectangle = root->property("rectangle").value<QObject *>();
        disc = root->property("disc").value<QObject *>();
        return rectangle && disc && QTest::qWaitForWindowExposed(window);
    }
};

QColor centreOf(const QImage &image, int x) { return image.pixelColor(x + 7, 17); }

} // namespace

void TestDiscItem::initTestCase()
{
    qmlRegisterType<DiscItem>("Cardela", 1, 0, "DiscItem");
}

void TestDiscItem::drawsAsTheRoundedRectangle_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QColor>("borderColor");
    QTest::addColumn<qreal>("borderWidth");
    // The mute lamps' looks.
    QTest::newRow("off") << QColor("#e0e0e0") << QColor("darkgrey") << 0.0;
    QTest::newRow("on, current") << QColor("#ff0000") << QColor("#aa0000") << 1.0;
    QTest::newRow("off, current") << QColor("#e0e0e0") << QColor("darkgrey") << 1.0;
    QTest::newRow("thick ring") << QColor("#2080ff") << QColor("#ffffff") << 3.0;
}

void TestDiscItem::drawsAsTheRoundedRectangle()
{
    QFETCH(QColor, color);
    QFETCH(QColor, borderColor);
    QFETCH(qreal, borderWidth);
    Scene s;
    QString error;
    QVERIFY2(s.load(&error), qPrintable(error));
    s.rectangle->setProperty("color", color);
    QObject *border = s.rectangle->property("border").value<QObject *>();
    QVERIFY(border);
    border->setProperty("color", borderColor);
    border->setProperty("width", borderWidth);
    s.disc->setProperty("color", color);
    s.disc->setProperty("borderColor", borderColor);
    s.disc->setProperty("borderWidth", borderWidth);

    QImage image;
    QTRY_VERIFY((image = s.window->grabWindow(), centreOf(image, 40) == color && centreOf(image, 10) == color));
    // Pixel by pixel, the antialiased edges within a little of each other.
    int worst = 0;
    int sum = 0;
    for (int y = 8; y < 27; ++y) {
        for (int x = 0; x < 19; ++x) {
            const QColor a = image.pixelColor(8 + x, y);
            const QColor b = image.pixelColor(38 + x, y);
            const int d = qMax(qAbs(a.red() - b.red()), qMax(qAbs(a.green() - b.green()), qAbs(a.blue() - b.blue())));
            worst = qMax(worst, d);
            sum += d;
        }
    }
    QVERIFY2(worst <= 96 && sum / (19 * 19) <= 6,
             qPrintable(QStringLiteral("largest difference %1, mean %2").arg(worst).arg(sum / (19.0 * 19))));
    // The corners stay the window's, a ring shows where the border is.
    QCOMPARE(image.pixelColor(40, 10), QColor(Qt::black));
    if (borderWidth > 0) {
        const QColor ring = image.pixelColor(40 + 7, 10 + int(borderWidth) / 2);
        QVERIFY2(qAbs(ring.red() - borderColor.red()) <= 8 && qAbs(ring.green() - borderColor.green()) <= 8
                     && qAbs(ring.blue() - borderColor.blue()) <= 8,
                 qPrintable(ring.name()));
    }
}

void TestDiscItem::followsItsLookAndANewSceneGraph()
{
    Scene s;
    QString error;
    QVERIFY2(s.load(&error), qPrintable(error));
    s.disc->setProperty("color", QColor("#00ff00"));
    QTRY_COMPARE(centreOf(s.window->grabWindow(), 40), QColor("#00ff00"));
    // Two discs of one look, then one changed: each shows its own.
    QCOMPARE(centreOf(s.window->grabWindow(), 60), QColor("#00ff00"));
    s.disc->setProperty("color", QColor("#0000ff"));
    QTRY_COMPARE(centreOf(s.window->grabWindow(), 40), QColor("#0000ff"));

    // The scene graph goes with the window, its textures with it, and a new
    // window makes its own.
    QSignalSpy invalidated(s.window, &QQuickWindow::sceneGraphInvalidated);
    s.root.reset();
    QVERIFY(invalidated.count() > 0);
    Scene again;
    QVERIFY2(again.load(&error), qPrintable(error));
    again.disc->setProperty("color", QColor("#ff00ff"));
    QTRY_COMPARE(centreOf(again.window->grabWindow(), 40), QColor("#ff00ff"));
    QCOMPARE(centreOf(again.window->grabWindow(), 60), QColor("#ff00ff"));
}

QTEST_MAIN(TestDiscItem)
#include "tst_discitem.moc"
