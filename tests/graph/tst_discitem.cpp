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
    void labelCentredAsAText_data();
    void labelCentredAsAText();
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
    property alias text: text
    property alias other: other
    Rectangle { id: rectangle; x: 10; y: 10; width: 15; height: 15; radius: 7.5 }
    Text { id: text; anchors.centerIn: rectangle; color: disc.labelColor; font: disc.labelFont }
    DiscItem { id: disc; x: 40; y: 10; width: 15; height: 15 }
    DiscItem {
        id: other
        x: 60; y: 10; width: 15; height: 15
        color: disc.color; borderColor: disc.borderColor; borderWidth: disc.borderWidth
        labelColor: disc.labelColor; labelFont: disc.labelFont
    }
}
)";

struct Scene
{
    QQmlEngine engine;
    QScopedPointer<QObject> root;
    QQuickWindow *window = nullptr;
    QObject *rectangle = nullptr;
    QObject *disc = nullptr;
    QObject *text = nullptr;
    QObject *other = nullptr;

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
        text = root->property("text").value<QObject *>();
        other = root->property("other").value<QObject *>();
        return rectangle && disc && text && other && QTest::qWaitForWindowExposed(window);
    }
};

QColor centreOf(const QImage &image, int x) { return image.pixelColor(x + 7, 17); }

// The pixels inside the 15-pixel disc at (x, 10) that stand out from its
// colour: how many, and the centre of the box around them.
QPair<int, QPointF> inkedPixels(const QImage &image, int x, const QColor &disc)
{
    int count = 0;
    QRect box;
    for (int dy = 0; dy < 15; ++dy) {
        for (int dx = 0; dx < 15; ++dx) {
            const bool inside = (dx - 7) * (dx - 7) + (dy - 7) * (dy - 7) <= 36;
            const QColor c = image.pixelColor(x + dx, 10 + dy);
            const int d = qMax(qAbs(c.red() - disc.red()), qMax(qAbs(c.green() - disc.green()), qAbs(c.blue() - disc.blue())));
            if (inside && d > 60) {
                ++count;
                box |= QRect(dx, dy, 1, 1);
            }
        }
    }
    return { count, count ? QRectF(box).center() : QPointF() };
}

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

void TestDiscItem::labelCentredAsAText_data()
{
    QTest::addColumn<QString>("label");
    // An input's letters and an output's numbers.
    QTest::newRow("A") << "A";
    QTest::newRow("D") << "D";
    QTest::newRow("1") << "1";
    QTest::newRow("8") << "8";
}

// The channel's letter drawn into the lamp's texture stands where a Text
// centred over the lamp would, and a lamp of the same colours without one
// does not share its texture.
void TestDiscItem::labelCentredAsAText()
{
    QFETCH(QString, label);
    Scene s;
    QString error;
    QVERIFY2(s.load(&error), qPrintable(error));
    const QColor off("#e0e0e0");
    s.rectangle->setProperty("color", off);
    s.disc->setProperty("color", off);
    s.disc->setProperty("labelColor", QColor("#222222"));
    QFont font = s.disc->property("labelFont").value<QFont>();
    font.setPixelSize(9);
    s.disc->setProperty("labelFont", font);
    s.disc->setProperty("label", label);
    s.text->setProperty("text", label);

    QImage image;
    QTRY_VERIFY((image = s.window->grabWindow(), inkedPixels(image, 40, off).first > 4 && inkedPixels(image, 10, off).first > 4));
    const QPointF ours = inkedPixels(image, 40, off).second;
    const QPointF text = inkedPixels(image, 10, off).second;
    QVERIFY2(qAbs(ours.x() - text.x()) <= 1.0 && qAbs(ours.y() - text.y()) <= 1.0,
             qPrintable(QStringLiteral("label at %1,%2, a Text at %3,%4")
                            .arg(ours.x()).arg(ours.y()).arg(text.x()).arg(text.y())));
    QCOMPARE(inkedPixels(image, 60, off).first, 0);

    // Another letter on a lamp of the same look is its own.
    s.other->setProperty("label", QStringLiteral("W"));
    QTRY_VERIFY((image = s.window->grabWindow(), inkedPixels(image, 60, off).first > 4));
    QVERIFY(image.copy(40, 10, 15, 15) != image.copy(60, 10, 15, 15));

    // Without its label the lamp is plain again.
    s.disc->setProperty("label", QString());
    QTRY_COMPARE(inkedPixels(s.window->grabWindow(), 40, off).first, 0);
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
