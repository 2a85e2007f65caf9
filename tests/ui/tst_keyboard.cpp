// The keyboard and the tooltips of the views in a real window, with real key
// and mouse events on a virtual machine: Tab walks a channel strip's fields
// and then the next strip's, arrows step a focused field or fader as a typed
// value is written (limited, and said so), none of it acts in the monitoring
// view, and every kind of control shows its tooltip after a short hover.

#include "editjournal.h"
#include "machine.h"
#include "parameter.h"
#include "privatenetwork.h"
#include "slotmetatypes.h"
#include "startup.h"
#include "system.h"
#include "windowdriver.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

class TestKeyboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void tabWalksStripThenNext_data();
    void tabWalksStripThenNext();
    void keyStepsLikeTypedValue_data();
    void keyStepsLikeTypedValue();
    void nothingInMonitoring();
    void tooltipOnHover_data();
    void tooltipOnHover();

private:
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The named item inside the named strip of the mixer.
    QQuickItem *inStrip(const QString &strip, const QString &name) const;
    // Whether the window's keyboard focus is inside `item`.
    bool focusedIn(QQuickItem *item) const;
    double value(const QString &path) const { return m_machine->parameter(path)->value().toDouble(); }
    // The text of the tooltip the window shows now ("" for none).
    QString shownTip() const;
    void openMixer();

    std::unique_ptr<System> m_system;
    std::unique_ptr<WindowDriver> m_ui;
    Machine *m_machine = nullptr;
};

void TestKeyboard::initTestCase()
{
    // The system behind the window starts discovery.
    CARDELA_REQUIRE_PRIVATE_NETWORK();
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("the main window needs an X display (./test provides one)");
    Startup::registerQmlTypes();
    registerSlotMetaTypes();
}

void TestKeyboard::init()
{
    m_system = std::make_unique<System>();
    m_ui = std::make_unique<WindowDriver>(m_system.get());
    QString error;
    QVERIFY2(m_ui->load(&error), qPrintable(error));
    QVERIFY(m_ui->activate());
    m_system->actionAddVirtualMachine();
    m_machine = m_system->machineMap().last();
    QVERIFY(m_machine);
}

void TestKeyboard::cleanup()
{
    m_ui.reset();
    m_system.reset();
    m_machine = nullptr;
}

void TestKeyboard::key(int key, Qt::KeyboardModifiers modifiers)
{
    // Keys go to the active window: another test's window on the same
    // display may have taken the focus since.
    QVERIFY(m_ui->activate());
    QTest::keyClick(m_ui->window(), Qt::Key(key), modifiers);
}

QQuickItem *TestKeyboard::inStrip(const QString &strip, const QString &name) const
{
    QQuickItem *slice = m_ui->item(strip);
    return WindowDriver::shownChild(slice, name);
}

bool TestKeyboard::focusedIn(QQuickItem *item) const
{
    for (QQuickItem *it = m_ui->window()->activeFocusItem(); it; it = it->parentItem()) {
        if (it == item)
            return true;
    }
    return false;
}

static QString popupText(QQuickItem *item, bool inPopup)
{
    if (!item->isVisible())
        return QString();
    const bool popup = inPopup || qstrcmp(item->metaObject()->className(), "QQuickPopupItem") == 0;
    if (popup && qstrcmp(item->metaObject()->className(), "QQuickText") == 0)
        return item->property("text").toString();
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        const QString text = popupText(child, popup);
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

QString TestKeyboard::shownTip() const
{
    QQuickItem *root = m_ui->window()->contentItem();
    while (root->parentItem())
        root = root->parentItem();
    return popupText(root, false);
}

void TestKeyboard::openMixer()
{
    QVERIFY(m_ui->openSettings(m_machine, QStringLiteral("MIXER")));
    QTRY_VERIFY(m_ui->isShown(QStringLiteral("volumeSlice_in_1")));
}

void TestKeyboard::tabWalksStripThenNext_data()
{
    QTest::addColumn<QString>("tab");
    // The fields in their Tab order: "strip/field", or a field's own name.
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("mixer: gain, delay, next strip")
        << "MIXER"
        << QStringList { "volumeSlice_in_0/gainField", "volumeSlice_in_0/delayField",
               "volumeSlice_in_1/gainField" };
    QTest::newRow("limiters: down an output's column, then the next")
        << "LIMITERS"
        << QStringList { "limiter_xmaxFrequency_1", "limiter_xmaxMinFrequency_1",
               "limiter_vxThresholdVolts_2", "limiter_amplifierGain_2" };
    QTest::newRow("equaliser: a cell's fields, then the next cell")
        << "EQ" << QStringList { "cellFreq_IIR1", "cellGain_IIR1", "cellWidth_IIR1", "cellFreq_IIR2" };
}

// Tab walks the fields in order with a visible focus frame, and Shift+Tab
// walks back; a Tab leaves an edited field and writes what was typed.
void TestKeyboard::tabWalksStripThenNext()
{
    QFETCH(QString, tab);
    QFETCH(QStringList, fields);
    QVERIFY(m_ui->openSettings(m_machine, tab));
    QList<QQuickItem *> items;
    for (const QString &name : qAsConst(fields)) {
        const int slash = name.indexOf(QLatin1Char('/'));
        QQuickItem *item = slash < 0 ? m_ui->waitShown(name) : inStrip(name.left(slash), name.mid(slash + 1));
        QVERIFY2(item, qPrintable(name));
        items << item;
    }
    QQuickItem *frame = items.first()->findChild<QQuickItem *>(QStringLiteral("focusFrame"));
    QVERIFY(frame && !frame->isVisible());
    m_ui->click(items.first());
    QTRY_VERIFY(focusedIn(items.first()));
    QVERIFY(frame->isVisible());

    // Typed, then left with Tab: written, like Enter does.
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_1);
    key(Qt::Key_2);
    for (int i = 1; i < items.size(); ++i) {
        key(Qt::Key_Tab);
        QTRY_VERIFY2(focusedIn(items.at(i)), qPrintable(fields.at(i)));
    }
    QVERIFY(!frame->isVisible());
    // 12 is within the limits of each of the first fields (dB, Hz).
    QTRY_VERIFY(qAbs(items.first()->property("value").toDouble() - 12) < 0.01);
    QVERIFY(m_system->editJournal()->canUndo());
    for (int i = items.size() - 2; i >= 0; --i) {
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY2(focusedIn(items.at(i)), qPrintable(fields.at(i)));
    }
}

void TestKeyboard::keyStepsLikeTypedValue_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("expected");
    QTest::addColumn<bool>("limited");
    const int none = Qt::NoModifier;
    const int shift = Qt::ShiftModifier;
    QTest::newRow("field Up: one dB") << "gainField" << int(Qt::Key_Up) << none << -6.0 << -5.0 << false;
    QTest::newRow("field Shift+Down: a tenth")
        << "gainField" << int(Qt::Key_Down) << shift << -6.0 << -6.1 << false;
    QTest::newRow("field PageDown: ten")
        << "gainField" << int(Qt::Key_PageDown) << none << -6.0 << -16.0 << false;
    QTest::newRow("field Up at the top: limited")
        << "gainField" << int(Qt::Key_Up) << none << 19.5 << 20.0 << true;
    QTest::newRow("field PageDown to the floor: limited")
        << "gainField" << int(Qt::Key_PageDown) << none << -35.0 << -40.0 << true;
    QTest::newRow("fader Right: one dB")
        << "faderKnob" << int(Qt::Key_Right) << none << -6.0 << -5.0 << false;
    QTest::newRow("fader Shift+Up: a tenth")
        << "faderKnob" << int(Qt::Key_Up) << shift << -6.0 << -5.9 << false;
    QTest::newRow("fader Left at the floor: limited")
        << "faderKnob" << int(Qt::Key_Left) << none << -39.5 << -40.0 << true;
}

// Each press writes once, through the parameter like a typed value: the
// journal has it, and a value held at a limit says LIMITED on the field.
void TestKeyboard::keyStepsLikeTypedValue()
{
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(double, start);
    QFETCH(double, expected);
    QFETCH(bool, limited);
    const QString path = QStringLiteral("out/2/gain");
    m_machine->writeParameter(path, start);
    openMixer();
    QQuickItem *target = inStrip(QStringLiteral("volumeSlice_out_1"), control);
    QQuickItem *field = inStrip(QStringLiteral("volumeSlice_out_1"), QStringLiteral("gainField"));
    QVERIFY(target && field);
    QQuickItem *notice = field->findChild<QQuickItem *>(QStringLiteral("limitNotice"));
    QVERIFY(notice && !notice->isVisible());
    // A press on the knob focuses the fader without moving it.
    m_ui->click(target);
    QTRY_VERIFY(
        focusedIn(target->objectName() == QLatin1String("faderKnob") ? target->parentItem() : target));
    QCOMPARE(value(path), start);
    // The start as written is not this case's step.
    m_system->editJournal()->clear();

    this->key(key, Qt::KeyboardModifiers(modifiers));
    QTRY_COMPARE(value(path), expected);
    QCOMPARE(notice->isVisible(), limited);
    QCOMPARE(m_system->editJournal()->steps().size(), 1);
    // Ctrl+Z with the focus still there takes it back.
    this->key(Qt::Key_Z, Qt::ControlModifier);
    QTRY_COMPARE(value(path), start);
}

// The monitoring view is read-only: no Tab into a field, no arrow, no page
// key changes a value or makes a step.
void TestKeyboard::nothingInMonitoring()
{
    openMixer();
    QQuickItem *field = inStrip(QStringLiteral("volumeSlice_in_0"), QStringLiteral("gainField"));
    QVERIFY(field);
    m_ui->click(field);
    QTRY_VERIFY(focusedIn(field));
    const QVariantList history = m_system->editJournal()->history();

    QVERIFY(m_ui->click(QStringLiteral("sessionButton")));
    QTRY_VERIFY(m_ui->isPanelOpen(QStringLiteral("sessionTab")));
    QVERIFY(m_ui->click(QStringLiteral("mode2")));
    QQuickItem *question = m_ui->waitShown(QStringLiteral("monitoringQuestion"));
    QVERIFY(question);
    m_ui->click(question->findChild<QQuickItem *>(QStringLiteral("confirmYes")));
    QTRY_COMPARE(m_system->workspaceViewId(), 2);
    QTRY_VERIFY(!m_ui->isPanelOpen(QStringLiteral("sessionTab")));
    QTRY_VERIFY(!focusedIn(field));

    for (int k :
        { int(Qt::Key_Up), int(Qt::Key_PageUp), int(Qt::Key_Tab), int(Qt::Key_Up), int(Qt::Key_Down) })
        key(k);
    key(Qt::Key_Up, Qt::ShiftModifier);
    QCoreApplication::processEvents();
    QVERIFY(!focusedIn(m_ui->item(QStringLiteral("settingsPanel"))));
    for (int i = 0; i < m_machine->inputList().size(); ++i)
        QCOMPARE(value(QStringLiteral("in/%1/gain").arg(i + 1)), 0.0);
    QCOMPARE(m_system->editJournal()->history(), history);
}

void TestKeyboard::tooltipOnHover_data()
{
    // The control by name, inside a strip when one is named; with no name,
    // the strip's first item (a lamp of a row).
    QTest::addColumn<QString>("strip");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("workspaceView");
    // The settings tab in front.
    QTest::addColumn<QString>("tab");
    // Parts the tip must carry; "@" stands for the machine's name.
    QTest::addColumn<QStringList>("parts");
    QTest::newRow("gain field") << "volumeSlice_in_0"
                                << "gainField" << 0 << "MIXER" << QStringList { "-3.0 dB", "Input A", "@" };
    QTest::newRow("fader knob") << "volumeSlice_in_0"
                                << "faderKnob" << 0 << "MIXER" << QStringList { "-3.0 dB", "Input A", "@" };
    QTest::newRow("delay field") << "volumeSlice_out_1"
                                 << "delayField" << 0 << "MIXER"
                                 << QStringList { "ms", "Delay", "Output 2", "@" };
    QTest::newRow("mute button") << "volumeSlice_out_1"
                                 << "muteButton" << 0 << "MIXER" << QStringList { "Muted", "Output 2", "@" };
    QTest::newRow("polarity button") << "volumeSlice_in_1"
                                     << "polarityButton" << 0 << "MIXER"
                                     << QStringList { "Polarity normal", "Input B", "@" };
    QTest::newRow("limiter lamp") << "volumeSlice_out_0"
                                  << "limiterLampTip" << 0 << "MIXER"
                                  << QStringList { "limiter idle", "Output 1", "@" };
    QTest::newRow("panel tab") << ""
                               << "panelTab_EQ" << 0 << "MIXER" << QStringList { "EQ" };
    QTest::newRow("module button") << ""
                                   << "moduleA" << 0 << "MIXER" << QStringList { "DSP A", "@" };
    QTest::newRow("command button") << ""
                                    << "sessionButton" << 0 << "MIXER" << QStringList { "SESSION" };
    QTest::newRow("combo box") << ""
                               << "inputType_1" << 0 << "I/O" << QStringList { "Input 1 source", "@" };
    QTest::newRow("workspace mute lamp") << "inputLamps"
                                         << "" << 1 << "MIXER" << QStringList { "Input A: not muted", "@" };
}

// The pointer rests on the control: the window's tooltip shows its text.
void TestKeyboard::tooltipOnHover()
{
    QFETCH(QString, strip);
    QFETCH(QString, control);
    QFETCH(int, workspaceView);
    QFETCH(QString, tab);
    QFETCH(QStringList, parts);
    m_system->actionSetWorkspaceViewId(workspaceView);
    m_machine->writeParameter(QStringLiteral("in/1/gain"), -3.0);
    m_machine->writeParameter(QStringLiteral("out/2/mute"), true);
    QVERIFY(m_ui->openSettings(m_machine, tab));
    QQuickItem *item = nullptr;
    if (control.isEmpty()) {
        QQuickItem *row = m_ui->waitShown(strip);
        item = row && !row->childItems().isEmpty() ? row->childItems().first() : nullptr;
    } else {
        item = strip.isEmpty() ? m_ui->waitShown(control) : inStrip(strip, control);
    }
    QVERIFY(item && item->isVisible());

    // Moved in from outside, as a pointer comes. Tests in other windows on
    // the same display may move the real pointer meanwhile (the window then
    // hovers where it is): the move is made again until the tip shows.
    const QPoint at = m_ui->centre(item);
    const auto shows = [&] {
        const QString tip = shownTip();
        for (QString part : qAsConst(parts)) {
            part.replace(QLatin1Char('@'), m_machine->name());
            if (!tip.contains(part))
                return false;
        }
        return !tip.isEmpty();
    };
    bool shown = false;
    for (int attempt = 0; attempt < 8 && !shown; ++attempt) {
        QTest::mouseMove(m_ui->window(), at + QPoint(0, -60));
        QTest::mouseMove(m_ui->window(), at);
        shown = QTest::qWaitFor(shows, 3000);
    }
    QVERIFY2(shown, qPrintable(QStringLiteral("shown: \"%1\"").arg(shownTip())));

    // And it goes with the pointer.
    bool gone = false;
    for (int attempt = 0; attempt < 8 && !gone; ++attempt) {
        QTest::mouseMove(m_ui->window(), QPoint(2, m_ui->window()->height() - 2));
        gone = QTest::qWaitFor([&] { return shownTip().isEmpty(); }, 3000);
    }
    QVERIFY2(gone, qPrintable(shownTip()));
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
