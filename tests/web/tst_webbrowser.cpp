/*
 * Acts on a web remote from both ends: a browser process works the page while the test reads what
 * the simulated devices hold, and changes made at a device or in the model are awaited on the
 * page. Browser steps pass through drive(), which writes one JSON line to the driver process and
 * looks in its output for the answer with the same id. Server and model live in this process, so
 * waiting must keep the event loop turning. The cases share one paired browser, "tablet", and one
 * group; a case that locks the page or opens the EQ panel undoes that before it ends.
 */
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryFile>
#include <QtTest>

#include <memory>

#include "group.h"
#include "input.h"
#include "osclimits.h"
#include "webeqcurve.h"
#include "labrig.h"
#include "machine.h"
#include "netlab.h"
#include "osctaper.h"
#include "workspaceview.h"
#include "parameter.h"
#include "system.h"
#include "webremote.h"
#include "websettings.h"

namespace {
// Goes into the settings before the server starts and into pageUrl(), so server and browsers agree
// on it.
constexpr int WebPort = 9280;
} // namespace

// The browser remote in a real browser, end to end in the net lab: the
// application's model with its web server on host 1 (bound to its lab
// address, allowing host 3 only), two processors (100 in the session, 101 an
// orphan) and an amplifier (200, in the session) simulated on host 2, and
// Debian's chromium on host 3 driven by playwright-core (tests/web/browser).
// Group 1 holds input 1 of 100 and input 2 of 200. The cases run in order.
class TstWebBrowser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void strangerGetsNothing();
    // Opens and pairs the "tablet" browser that every later case drives; without it none of them
    // has a page to work on.
    void pairsWithThePin();
    void muteAndGainReachTheDevice();
    void groupMuteAndGainReachEveryMember();
    void frontPanelChangeArrives();
    void delayAndPolarityReachTheDevice();
    void eqCellDraggedByTouch();
    void groupEqCellReachesEveryMember();
    void readOnlyRefusesWrites();
    void pagePictures();
    // Last but one: a refused touch drag leaves chromium's touch input in a
    // state where its next tap is lost.
    void monitoringViewRefusesWrites();
    // Ends the tablet's pairing, so no case that needs the paired page can follow it.
    void revokedBrowserIsCutOff();

private:
    // Sends one command to the browser driver; its result (JSON text), or
    // fails the test with the driver's reason.
    bool drive(QJsonObject command, QString *result = nullptr, int timeoutMs = 30000);
    // Short form of drive() for commands that take nothing but a browser and one selector or
    // expression.
    bool driveOn(
        const QString &browser, const QString &what, const QString &selector, QString *result = nullptr);
    void panel(const QByteArray &commands);
    // Reads through the rig and not from m_system, so a value the model has changed but not yet
    // sent does not pass for one that arrived.
    QString deviceValue(int handle, const QString &path)
    {
        return m_rig.ask(handle, QStringLiteral("get"), path);
    }
    bool settled(int handle) const { return LabRig::isSettled(m_system.get(), handle); }
    QString pageUrl() const
    {
        return QStringLiteral("http://%1:%2/").arg(m_rig.lab().hostAddress(1).toString()).arg(WebPort);
    }

    // Declared first and so destroyed last, after the model and the server that talk to its hosts.
    LabRig m_rig;
    // Null until initTestCase has started it, which cleanupTestCase has to allow for.
    QProcess *m_driver = nullptr;
    std::unique_ptr<System> m_system;
    // Built on m_system's raw pointer, so it has to go before m_system does; the order of
    // declaration ensures that even without cleanupTestCase.
    std::unique_ptr<WebRemote> m_remote;
    // Never reused within a run: the driver's output is searched from its beginning, and a
    // repeated id would find an old answer.
    int m_nextId = 1;
};

// The order matters: the lab gives the addresses the settings need, the settings must be stored
// before the server starts, and the group can take its members only once both machines are in the
// session.
void TstWebBrowser::initTestCase()
{
    // A default QSettings finds its store by these two names, so they are set before the first one
    // is made. The test's own application name keeps the clear() below away from other programs'
    // settings.
    QCoreApplication::setOrganizationName(QStringLiteral("Vossa"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_webbrowser"));
    QVERIFY2(QFile::exists(QStringLiteral(BROWSER_DIR "/node_modules/playwright-core/package.json")),
        "playwright-core is not installed in " BROWSER_DIR
        " (npm ci there; cmake does it when npm is present)");
    // The browsers run on host 3.
    QVERIFY2(m_rig.start(LabRig::remoteShow(), LabRig::withHosts(3)), qPrintable(m_rig.error()));
    NetLab &lab = m_rig.lab();
    // Started early and awaited only at the end, so that node comes up while the machines settle.
    m_driver = lab.start(3, QStringLiteral("/usr/bin/node"), { QStringLiteral(BROWSER_DIR "/driver.js") });
    {
        QSettings settings;
        // Pairings are kept in the settings too; one left from an earlier run would upset the
        // client counts in pairsWithThePin.
        settings.clear();
        settings.setValue(QLatin1String(WebSettings::EnabledKey), true);
        settings.setValue(QLatin1String(WebSettings::PortKey), WebPort);
        settings.setValue(QLatin1String(WebSettings::BindAddressKey), lab.hostAddress(1).toString());
        settings.setValue(QLatin1String(WebSettings::AllowedPeersKey), lab.hostAddress(3).toString());
    }
    m_system = std::make_unique<System>(nullptr, ComClientTiming(), 200);
    m_remote = std::make_unique<WebRemote>(m_system.get());
    m_remote->start();
    QVERIFY2(m_remote->running(), qPrintable(m_remote->status()));

    QTRY_VERIFY_WITH_TIMEOUT(settled(100) && settled(101) && settled(200), 30000);
    // 101 is left out on purpose: pairsWithThePin checks that a machine outside the session is not
    // on the page.
    for (int handle : { 100, 200 })
        QVERIFY(LabRig::takeIntoSession(m_system.get(), handle, 15000));
    QTRY_VERIFY_WITH_TIMEOUT(settled(100) && settled(200), 30000);
    m_system->actionAddGroup();
    // The model counts groups from 0, while the page and the device paths count from 1: this one
    // is "g1" in the page's element ids and "group/1" in a path.
    Group *group = m_system->groupMap().value(0);
    QVERIFY(group);
    // The second argument counts inputs from 0: 0 is in/1 of machine 100, and 1 in the next line
    // is in/2 of machine 200.
    m_system->machineMap().value(100)->setModuleMembership(0, 0);
    m_system->machineMap().value(200)->setModuleMembership(0, 1);
    // Membership does not count as done when the calls return; the group cases need both members
    // in place.
    QTRY_VERIFY_WITH_TIMEOUT(group->members().size() == 2, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(lab.output(m_driver).contains("driver: ready"), 20000);
}

// Also copes with an initTestCase that stopped halfway, when there may be no driver or no started
// rig.
void TstWebBrowser::cleanupTestCase()
{
    // The end of its input tells the driver to finish; the wait below gives it up to 10 seconds
    // for that.
    if (m_driver)
        m_driver->closeWriteChannel();
    if (m_rig.isStarted() && m_driver)
        m_driver->waitForFinished(10000);
    // The server goes before the model it points to, and both go before the lab they are connected
    // through.
    m_remote.reset();
    m_system.reset();
    m_rig.finish();
}

// Takes the command by value because it adds the id to it. On failure `result` stays as it was and
// the driver's reason goes to the log, so callers wrap the call in QVERIFY.
bool TstWebBrowser::drive(QJsonObject command, QString *result, int timeoutMs)
{
    const QByteArray id = QByteArray::number(m_nextId++);
    command.insert(QStringLiteral("id"), QString::fromLatin1(id));
    // Compact JSON has no line breaks, and the driver's commands are separated by them.
    const QByteArray line = QJsonDocument(command).toJson(QJsonDocument::Compact);
    m_driver->write(line + '\n');
    // The spaces around the id matter: "driver: 1 ok " does not match the answer "driver: 12 ok ".
    const QByteArray ok = "driver: " + id + " ok ";
    const QByteArray failed = "driver: " + id + " failed ";
    // An answer or not: the lines below say which.
    const bool answered = QTest::qWaitFor(
        [&] {
            // qWaitFor() handles events between its looks at the output. The web server answers
            // the browser from this same thread, so a blocking wait would hold up the very page
            // the command is waiting for.
            const QByteArray out = m_rig.lab().output(m_driver);
            return out.contains(ok) || out.contains(failed);
        },
        timeoutMs);
    Q_UNUSED(answered)
    const QByteArray out = m_rig.lab().output(m_driver);
    const int at = out.indexOf(ok);
    if (at < 0) {
        // Neither answer found means the time ran out, which the log tells apart from a failure
        // the driver reported.
        const int bad = out.indexOf(failed);
        qWarning().noquote() << "browser command" << line << "failed:"
                             << (bad < 0 ? QByteArray("no answer")
                                         : out.mid(bad, out.indexOf('\n', bad) - bad));
        return false;
    }
    if (result)
        *result = QString::fromUtf8(out.mid(at + ok.size(), out.indexOf('\n', at) - at - ok.size()));
    return true;
}

bool TstWebBrowser::driveOn(
    const QString &browser, const QString &what, const QString &selector, QString *result)
{
    // "eval" and "waitFor" carry JavaScript and the other commands a CSS selector, and the driver
    // takes the two under different keys.
    return drive(
        { { QStringLiteral("do"), what }, { QStringLiteral("name"), browser },
            { what == QLatin1String("eval") || what == QLatin1String("waitFor") ? QStringLiteral("expression")
                                                                                : QStringLiteral("selector"),
                selector } },
        result);
}

// The commands go in through 100 but name their own target, as in "set 200 out/2/mute 1". A failed
// QVERIFY here leaves only this helper: the calling case is marked as failed but runs on.
void TstWebBrowser::panel(const QByteArray &commands)
{
    QVERIFY(m_rig.command(100, QString::fromUtf8(commands)));
}

// Host 3 is on the list of allowed peers, so it is the missing pairing and not the address that
// keeps this browser out.
void TstWebBrowser::strangerGetsNothing()
{
    QVERIFY(drive({ { "do", "open" }, { "name", "stranger" }, { "url", pageUrl() } }));
    QVERIFY(driveOn("stranger", "wait", "#pairStep1"));
    QString result;
    QVERIFY(driveOn("stranger", "eval", "document.body.innerText", &result));
    QVERIFY2(!result.contains("Proc") && !result.contains("Amp"), qPrintable(result));
    QVERIFY(driveOn("stranger", "eval", "fetch('/app.js').then(r => r.status)", &result));
    QCOMPARE(result, QStringLiteral("401"));
    QVERIFY(driveOn("stranger", "eval",
        "new Promise(done => { const ws = new WebSocket('ws://' + location.host + '/ws');"
        " ws.onopen = () => done('open'); ws.onerror = () => done('refused'); })",
        &result));
    // Results are JSON text: a string comes with its quotes, a number such as the 401 above
    // without.
    QCOMPARE(result, QStringLiteral("\"refused\""));
    QCOMPARE(m_remote->connectedCount(), 0);
    QVERIFY(drive({ { "do", "close" }, { "name", "stranger" } }));
}

void TstWebBrowser::pairsWithThePin()
{
    QVERIFY(drive({ { "do", "open" }, { "name", "tablet" }, { "url", pageUrl() }, { "touch", true },
        { "viewport", QJsonArray { 1024, 768 } } }));
    QVERIFY(drive(
        { { "do", "fill" }, { "name", "tablet" }, { "selector", "#clientName" }, { "text", "Tablet" } }));
    QVERIFY(driveOn("tablet", "click", "#askButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_remote->pendingPin().isEmpty(), 10000);
    QCOMPARE(m_remote->pendingClient(), QStringLiteral("Tablet"));
    // A wrong PIN pairs nothing.
    const QString wrong = m_remote->pendingPin() == QLatin1String("000000") ? "000001" : "000000";
    // The PIN asked for could itself be 000000; then 000001 is the wrong one.
    QVERIFY(
        drive({ { "do", "fill" }, { "name", "tablet" }, { "selector", "#pinField" }, { "text", wrong } }));
    QVERIFY(driveOn("tablet", "click", "#pinButton"));
    QVERIFY(
        driveOn("tablet", "waitFor", "document.getElementById('pairMessage').textContent === 'Wrong PIN.'"));
    QVERIFY(m_remote->clients().isEmpty());
    // One wrong try leaves the request pending. The PIN is read again here, so the step does not
    // depend on it having stayed the same.
    QVERIFY(drive({ { "do", "fill" }, { "name", "tablet" }, { "selector", "#pinField" },
        { "text", m_remote->pendingPin() } }));
    QVERIFY(driveOn("tablet", "click", "#pinButton"));
    // Waits for parts of both machines and of the group, so that later cases find the whole page
    // built before they tap on it.
    QVERIFY(driveOn("tablet", "wait", "#machine-100"));
    QVERIFY(driveOn("tablet", "wait", "#machine-200"));
    QVERIFY(driveOn("tablet", "wait", "#m100-in1-mute"));
    QVERIFY(driveOn("tablet", "wait", "#g1-mute"));
    QCOMPARE(m_remote->clients().size(), 1);
    QVERIFY(m_remote->clients().first().startsWith("Tablet (paired "));
    QCOMPARE(m_remote->connectedCount(), 1);
    QString text;
    QVERIFY(driveOn("tablet", "text", "#machine-100 h2", &text));
    QVERIFY2(text.contains("Proc") && text.contains("Connected"), qPrintable(text));
    // The orphan is not shown.
    QVERIFY(driveOn("tablet", "eval", "document.getElementById('machine-101') === null", &text));
    QCOMPARE(text, QStringLiteral("true"));
}

void TstWebBrowser::muteAndGainReachTheDevice()
{
    // A tap toggles the mute, so the case must start from an unmuted input for "true" to prove
    // anything.
    QCOMPARE(deviceValue(100, "in/1/mute"), QStringLiteral("false"));
    QVERIFY(driveOn("tablet", "tap", "#m100-in1-mute"));
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(100, "in/1/mute"), QStringLiteral("true"), 10000);
    // The button shows the state as it comes back.
    QVERIFY(
        driveOn("tablet", "waitFor", "document.getElementById('m100-in1-mute').classList.contains('on')"));

    // A touch drag of the fader to 0.66 of its travel is 0 dB, as on the window's fader.
    QVERIFY(drive({ { "do", "drag" }, { "name", "tablet" }, { "selector", "#m100-out1-fader" },
        { "from", 0.2 }, { "to", 0.66 }, { "touch", true } }));
    // The expected gain comes from the application's own taper for this path, not from a number
    // written here, so it follows the taper if that changes.
    const double expected = OscTaper::fromNorm(QStringLiteral("out/1/gain"), 0.66);
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(deviceValue(100, "out/1/gain").toDouble() - expected) < 0.6
            && !deviceValue(100, "out/1/gain").isEmpty(),
        10000);
    QVERIFY(driveOn(
        "tablet", "waitFor", "document.getElementById('m100-out1-gain').textContent.endsWith(' dB')"));
}

void TstWebBrowser::groupMuteAndGainReachEveryMember()
{
    QVERIFY(driveOn("tablet", "tap", "#g1-mute"));
    // A group's mute is kept in a slot of its own at each member, apart from the input's own
    // in/1/mute, which the case before has set.
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(100, "in/1/group/1/mute"), QStringLiteral("true"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(200, "in/2/group/1/mute"), QStringLiteral("true"), 10000);
    QVERIFY(drive({ { "do", "drag" }, { "name", "tablet" }, { "selector", "#g1-fader" }, { "from", 0.66 },
        { "to", 0.4 }, { "touch", true } }));
    // The group's parameters have paths without a module in front, so the taper is asked for
    // "gain"; the results are read from each member's group slot.
    const double expected = OscTaper::fromNorm(QStringLiteral("gain"), 0.4);
    for (const auto &slot :
        QList<QPair<int, QString>> { { 100, "in/1/group/1/gain" }, { 200, "in/2/group/1/gain" } })
        QTRY_VERIFY_WITH_TIMEOUT(
            std::abs(deviceValue(slot.first, slot.second).toDouble() - expected) < 0.6, 10000);
}

// The way back: a value changed at the device must reach the page without the browser having asked
// for it.
void TstWebBrowser::frontPanelChangeArrives()
{
    // Makes sure the button is off first, so that "on" below can only come from the change at the
    // panel.
    QVERIFY(
        driveOn("tablet", "waitFor", "!document.getElementById('m200-out2-mute').classList.contains('on')"));
    panel("set 200 out/2/mute 1\n");
    QVERIFY(
        driveOn("tablet", "waitFor", "document.getElementById('m200-out2-mute').classList.contains('on')"));
    // The meters stream in (to a tenth of a dB, drawn along the fader).
    QVERIFY(driveOn("tablet", "waitFor",
        "Array.from(document.querySelectorAll('#machine-100 .meter')).filter(m => parseFloat(m.style.height) "
        "> 0)"
        ".length >= 4"));
    panel("set 100 out/3/gain -4\n");
    QVERIFY(
        driveOn("tablet", "waitFor", "document.getElementById('m100-out3-gain').textContent === '-4.0 dB'"));
}

void TstWebBrowser::delayAndPolarityReachTheDevice()
{
    QVERIFY(drive(
        { { "do", "fill" }, { "name", "tablet" }, { "selector", "#m100-out2-delay" }, { "text", "12.5" } }));
    // Filling sets the field's text; the Enter key is a command of its own, as when a user
    // finishes an entry.
    QVERIFY(drive(
        { { "do", "press" }, { "name", "tablet" }, { "selector", "#m100-out2-delay" }, { "key", "Enter" } }));
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(deviceValue(100, "out/2/delay").toDouble() - 12.5) < 0.05, 10000);
    QVERIFY(driveOn("tablet", "tap", "#m100-out2-polarity"));
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue(100, "out/2/polarity"), QStringLiteral("true"), 10000);
}

void TstWebBrowser::eqCellDraggedByTouch()
{
    QVERIFY(driveOn("tablet", "tap", "#m100-in1-eq"));
    QVERIFY(driveOn("tablet", "wait", "#eqCell1"));
    // The panel can be there before its curve; a path of more than 100 characters shows that
    // points have been drawn.
    QVERIFY(
        driveOn("tablet", "waitFor", "document.getElementById('eqCurve').getAttribute('d').length > 100"));
    // Cell 1 to the middle of the axis, 6 dB up (the graph spans the cells' gain limits).
    const OscLimits gain = OscLimits::forPath(QStringLiteral("in/1/eq/1/gain"));
    // The graph's top is the highest gain and fractions count downwards. With limits of -15 and 15
    // dB, for example, 6 dB up would be (15 - 6) / 30 = 0.3 of the height.
    const double fy = (gain.maximum - 6.0) / (gain.maximum - gain.minimum);
    QVERIFY(drive({ { "do", "touchDrag" }, { "name", "tablet" }, { "selector", "#eqCell1" },
        { "target", "#eqGraph" }, { "fx", 0.5 }, { "fy", fy } }));
    const double freq = OscTaper::fromNorm(QStringLiteral("in/1/eq/1/freq"), 0.5);
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(deviceValue(100, "in/1/eq/1/gain").toDouble() - 6.0) < 0.35, 10000);
    // Frequency is compared as a ratio, so the 3% means the same anywhere on the axis: for 1000 Hz
    // it allows 970 to 1030.
    QTRY_VERIFY_WITH_TIMEOUT(
        std::abs(deviceValue(100, "in/1/eq/1/freq").toDouble() / freq - 1) < 0.03, 10000);
    // The curve drawn is the one the application computes: its peak is the cell's.
    Input *input = m_system->machineMap().value(100)->inputList().at(0);
    // Starts far below any gain expected here, so the first point replaces it; if there were no
    // points, the check below would fail.
    double peak = -100;
    const QJsonArray points = WebEqCurve::of(input).value(QStringLiteral("points")).toArray();
    for (const QJsonValue &point : points)
        peak = std::max(peak, point.toArray().at(1).toDouble());
    QVERIFY2(peak > 5 && peak < 7, qPrintable(QString::number(peak)));
    // Turns the drawn path back into dB. The y values grow downwards over a height of 400, so the
    // peak is the smallest y. With limits of -15 and 15, y = 120 gives 15 - 120 / 400 * 30 = 6 dB.
    const QString shownPeak = QStringLiteral(
        "(() => { const d = document.getElementById('eqCurve').getAttribute('d');"
        " const ys = d.split(/[ML]/).filter(s => s.trim()).map(s => Number(s.trim().split(' ')[1]));"
        " const top = Math.min(...ys); return %1 - top / 400 * (%1 - (%2)); })()")
                                  .arg(gain.maximum)
                                  .arg(gain.minimum);
    // The page gets its curve a little later than the model, so this waits until the two peaks
    // agree instead of comparing once.
    QVERIFY(driveOn("tablet", "waitFor", QStringLiteral("Math.abs(%1 - %2) < 0.2").arg(shownPeak).arg(peak)));
    QVERIFY(driveOn("tablet", "click", "#eqClose"));
}

void TstWebBrowser::groupEqCellReachesEveryMember()
{
    QVERIFY(driveOn("tablet", "tap", "#g1-eq"));
    QVERIFY(driveOn("tablet", "wait", "#eqCell2"));
    QVERIFY(
        driveOn("tablet", "waitFor", "document.getElementById('eqCurve').getAttribute('d').length > 100"));
    QString title;
    QVERIFY(driveOn("tablet", "text", "#eqTitle", &title));
    QVERIFY2(title.contains("Group"), qPrintable(title));
    // An empty text means that the page shows no refusal for the group's EQ; as JSON text it
    // arrives as a pair of quotes.
    QVERIFY(driveOn("tablet", "text", "#refusal", &title));
    QVERIFY2(title.isEmpty() || title == "\"\"", qPrintable(title));
    // The group's cell 2 to a third of the axis, 4 dB down: every member's group slots take it.
    const OscLimits gain = OscLimits::forPath(QStringLiteral("eq/2/gain"));
    // The same conversion as for an input's cell with the sign turned: -4 dB lies below the
    // middle. With limits of -15 and 15 it would be 19 / 30, about 0.63 of the height.
    const double fy = (gain.maximum + 4.0) / (gain.maximum - gain.minimum);
    QVERIFY(drive({ { "do", "touchDrag" }, { "name", "tablet" }, { "selector", "#eqCell2" },
        { "target", "#eqGraph" }, { "fx", 1.0 / 3 }, { "fy", fy } }));
    const double freq = OscTaper::fromNorm(QStringLiteral("eq/2/freq"), 1.0 / 3);
    for (const auto &member :
        QList<QPair<int, QString>> { { 100, "in/1/group/1/eq/2/" }, { 200, "in/2/group/1/eq/2/" } }) {
        QTRY_VERIFY_WITH_TIMEOUT(
            std::abs(deviceValue(member.first, member.second + "gain").toDouble() + 4.0) < 0.35, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            std::abs(deviceValue(member.first, member.second + "freq").toDouble() / freq - 1) < 0.03, 10000);
    }
    // The curve drawn is the group's as the application computes it: its dip is the cell's.
    Group *group = m_system->groupMap().value(0);
    // The mirror of the peak search: starts above any gain expected here and keeps the lowest
    // point.
    double dip = 100;
    const QJsonArray points = WebEqCurve::of(group).value(QStringLiteral("points")).toArray();
    for (const QJsonValue &point : points)
        dip = std::min(dip, point.toArray().at(1).toDouble());
    QVERIFY2(dip < -3 && dip > -5, qPrintable(QString::number(dip)));
    // A dip is the lowest place of the drawing and so the largest y, hence Math.max where the
    // input's case takes Math.min.
    const QString shownDip = QStringLiteral(
        "(() => { const d = document.getElementById('eqCurve').getAttribute('d');"
        " const ys = d.split(/[ML]/).filter(s => s.trim()).map(s => Number(s.trim().split(' ')[1]));"
        " const bottom = Math.max(...ys); return %1 - bottom / 400 * (%1 - (%2)); })()")
                                 .arg(gain.maximum)
                                 .arg(gain.minimum);
    QVERIFY(driveOn("tablet", "waitFor", QStringLiteral("Math.abs(%1 - %2) < 0.2").arg(shownDip).arg(dip)));
    QVERIFY(driveOn("tablet", "click", "#eqClose"));
}

void TstWebBrowser::readOnlyRefusesWrites()
{
    // Set at the server while the page is open, so the page must learn of it over its existing
    // connection.
    m_remote->actionSetReadOnly(true);
    QVERIFY(driveOn("tablet", "wait", "#readOnlyNotice"));
    QString result;
    QVERIFY(driveOn("tablet", "eval", "document.getElementById('m100-in2-mute').disabled", &result));
    QCOMPARE(result, QStringLiteral("true"));
    // A write sent anyway, on a WebSocket of its own, is refused.
    QVERIFY(driveOn("tablet", "eval",
        "new Promise(done => { const ws = new WebSocket('ws://' + location.host + '/ws');"
        " ws.onopen = () => ws.send(JSON.stringify({ a: '/vossa/machine/100/in/2/mute', v: [true] }));"
        " ws.onmessage = e => { if (e.data.includes('read-only')) { ws.close(); done('refused'); } }; })",
        &result));
    QCOMPARE(result, QStringLiteral("\"refused\""));
    // The refusal message alone would not show that nothing was written, so the device is asked
    // too.
    QCOMPARE(deviceValue(100, "in/2/mute"), QStringLiteral("false"));
    // Later cases need a page that takes input again; waiting for the notice to go keeps them from
    // tapping controls that are still disabled.
    m_remote->actionSetReadOnly(false);
    QVERIFY(driveOn("tablet", "waitFor", "document.getElementById('readOnlyNotice').hidden"));
}

void TstWebBrowser::pagePictures()
{
    // The page at a tablet's and a phone's size, a phone paired too: the
    // pictures go to CARDELA_WEB_PICTURES=<folder> (the documentation's), or
    // a temporary folder.
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    QString folder = qEnvironmentVariable("CARDELA_WEB_PICTURES");
    if (folder.isEmpty())
        folder = temporary.path();
    // Opened so that the tablet's picture shows the EQ panel with its curve drawn.
    QVERIFY(driveOn("tablet", "tap", "#m100-in1-eq"));
    QVERIFY(
        driveOn("tablet", "waitFor", "document.getElementById('eqCurve').getAttribute('d').length > 100"));
    QVERIFY(drive(
        { { "do", "screenshot" }, { "name", "tablet" }, { "path", folder + "/screenshot-web-tablet.png" } }));
    // A picture that is missing or cannot be read loads as a null image of size 0 x 0, so this
    // also checks that the file was written.
    QVERIFY(QImage(folder + "/screenshot-web-tablet.png").size() == QSize(1024, 768));
    QVERIFY(driveOn("tablet", "click", "#eqClose"));
    QVERIFY(drive({ { "do", "open" }, { "name", "phone" }, { "url", pageUrl() }, { "touch", true },
        { "mobile", true }, { "scale", 2 }, { "viewport", QJsonArray { 390, 844 } } }));
    QVERIFY(
        drive({ { "do", "fill" }, { "name", "phone" }, { "selector", "#clientName" }, { "text", "Phone" } }));
    QVERIFY(driveOn("phone", "click", "#askButton"));
    // Waits for the phone's name and not just for some PIN, so the PIN read next belongs to this
    // request.
    QTRY_VERIFY_WITH_TIMEOUT(m_remote->pendingClient() == QLatin1String("Phone"), 10000);
    QVERIFY(drive({ { "do", "fill" }, { "name", "phone" }, { "selector", "#pinField" },
        { "text", m_remote->pendingPin() } }));
    QVERIFY(driveOn("phone", "click", "#pinButton"));
    QVERIFY(driveOn("phone", "wait", "#m100-in1-mute"));
    QVERIFY(drive(
        { { "do", "screenshot" }, { "name", "phone" }, { "path", folder + "/screenshot-web-phone.png" } }));
    // The page is 390 wide at a scale of 2, which makes 780 pixels in the file.
    QVERIFY(QImage(folder + "/screenshot-web-phone.png").width() == 390 * 2);
    QVERIFY(drive({ { "do", "close" }, { "name", "phone" } }));
    // The phone paired second and so has index 1. Revoking it leaves the tablet as the only
    // client, at index 0, where revokedBrowserIsCutOff expects it.
    QVERIFY(m_remote->actionRevoke(1));
}

void TstWebBrowser::monitoringViewRefusesWrites()
{
    // The window's monitoring view locks every parameter, for the browser too.
    const int view = m_system->workspaceViewId();
    // If this were already the monitoring view, setting it back at the end would not unlock
    // anything.
    QVERIFY(view != WorkspaceView::MonitoringView);
    m_system->actionSetWorkspaceViewId(WorkspaceView::MonitoringView);
    QVERIFY(driveOn("tablet", "waitFor", "!document.getElementById('readOnlyNotice').hidden"));
    QString disabled;
    QVERIFY(driveOn("tablet", "eval", "document.getElementById('g1-mute').disabled", &disabled));
    QCOMPARE(disabled, QStringLiteral("true"));
    // An EQ cell cannot be dragged then.
    const QString before = deviceValue(100, "in/1/eq/1/gain");
    // The EQ panel can still be opened while the parameters are locked; only changes are refused.
    QVERIFY(driveOn("tablet", "tap", "#m100-in1-eq"));
    QVERIFY(driveOn("tablet", "wait", "#eqCell1"));
    // A target well away from where the cell was left, so a drag that did get through would show
    // in the gain.
    QVERIFY(drive({ { "do", "touchDrag" }, { "name", "tablet" }, { "selector", "#eqCell1" },
        { "target", "#eqGraph" }, { "fx", 0.2 }, { "fy", 0.9 } }));
    QVERIFY(driveOn("tablet", "click", "#eqClose"));
    m_system->actionSetWorkspaceViewId(view);
    QVERIFY(driveOn("tablet", "waitFor", "document.getElementById('readOnlyNotice').hidden"));
    // Compared after the lock is lifted and the page has followed, so a write that was merely held
    // back until then has had time to show.
    QCOMPARE(deviceValue(100, "in/1/eq/1/gain"), before);
}

void TstWebBrowser::revokedBrowserIsCutOff()
{
    // Index 0 is the tablet, the one client left since pagePictures revoked the phone.
    QVERIFY(m_remote->actionRevoke(0));
    QTRY_COMPARE_WITH_TIMEOUT(m_remote->connectedCount(), 0, 10000);
    // The page goes back to pairing and shows nothing of the show.
    QVERIFY(driveOn("tablet", "wait", "#pairStep1"));
    QString result;
    // The script now gets the same answer as for the stranger: the browser has lost its access and
    // not just its open connection.
    QVERIFY(driveOn("tablet", "eval", "fetch('/app.js').then(r => r.status)", &result));
    QCOMPARE(result, QStringLiteral("401"));
}

// The browsers are processes of their own, so this one needs no display; QImage reads files
// without a GUI application.
QTEST_GUILESS_MAIN(TstWebBrowser)
#include "tst_webbrowser.moc"
