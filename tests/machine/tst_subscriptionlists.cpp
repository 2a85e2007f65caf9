/*
 * Checks the lists of slot names that a machine subscribes to, for given models, views and
 * channels. Expected lists are compared name by name, so order and repeats count as well as
 * content. subscriptionList() joins a workspace part, which differs between orphan and session
 * machines, and a settings part for the page in view; a session machine gets the settings part
 * only while it is the current one. Some tests call the functions for the single parts, and
 * everyNameIsASlotOfTheModel() checks the combined lists against each model's slot map.
 */
#include <QtTest>

#include "settingsview.h"
#include "slotmap.h"
#include "subscriptionlists.h"
#include "workspaceview.h"

using namespace SubscriptionLists;

// Lets the view state be a column type for addColumn() and QFETCH.
Q_DECLARE_METATYPE(SubscriptionViewState)

namespace {

// The two EQ ids count differently. eq is an input counted from 0, so 2 means in/3; subEq is an
// output counted from 1, and 0 there means that no output is chosen. A chosen output takes
// precedence over eq.
SubscriptionViewState view(int workspace, int settings, int eq = 0, int subEq = 0)
{
    SubscriptionViewState v;
    v.workspaceViewId = workspace;
    v.settingsViewId = settings;
    v.settingsEqId = eq;
    v.subSettingsEqId = subEq;
    return v;
}

QStringList prefixed(const QString &prefix, const QStringList &names)
{
    QStringList out;
    for (const QString &n : names)
        out << prefix + n;
    return out;
}

// The two families have no activity name in common. The threshold comes third in both lists, which
// limiterActivity() relies on.
const QStringList kAmpActivity = {"limiter/amp_protec_gain_reduction", "limiter/amp_driver_protection",
                                  "limiter/vx_threshold_volts"};
const QStringList kProcActivity = {"limiter/tmax_gain_reduction", "limiter/xmax_gain_reduction",
                                   "limiter/vx_threshold"};

} // namespace

class TestSubscriptionLists : public QObject
{
    Q_OBJECT

private slots:
    void orphanAmplifierMonitoringOnGains();
    void sessionMachineNotCurrentInSetup_data();
    void sessionMachineNotCurrentInSetup();
    void eqPage_data();
    void eqPage();
    void limiterActivity_data();
    void limiterActivity();
    void everyNameIsASlotOfTheModel();
    void equalListsBetweenViews_data();
    void equalListsBetweenViews();
    void currentMachineSwitch();
    void unknownModelKeepsChannelFreeNames();
};

void TestSubscriptionLists::orphanAmplifierMonitoringOnGains()
{
    // The expected order is the machine name, the four output strips, the four input strips, then
    // the Gains page with inputs before outputs. That is 1 + 20 + 8 + 16 + 12 = 57 names.
    QStringList expected{"name"};
    for (int i = 1; i <= 4; ++i)
        expected << prefixed(QStringLiteral("out/%1/").arg(i), QStringList{"mute", "meter"} + kAmpActivity);
    for (int i = 1; i <= 4; ++i)
        expected << prefixed(QStringLiteral("in/%1/").arg(i), {"mute", "meter"});
    // Gains page outside the set-up view: input names instead of mutes, no output meters.
    for (int i = 1; i <= 4; ++i)
        expected << prefixed(QStringLiteral("in/%1/").arg(i), {"gain", "polarity", "delay", "name"});
    for (int i = 1; i <= 4; ++i)
        expected << prefixed(QStringLiteral("out/%1/").arg(i), {"gain", "polarity", "delay"});

    const SubscriptionViewState v = view(WorkspaceView::MonitoringView, SettingsView::Gains);
    // An orphan takes its settings page whether or not it is the current machine.
    QCOMPARE(subscriptionList("ArcoS", true, false, v), expected);
    QCOMPARE(subscriptionList("ArcoS", true, true, v), expected);
}

void TestSubscriptionLists::sessionMachineNotCurrentInSetup_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("outputs");
    QTest::newRow("Pelion") << "Pelion" << 8;
    QTest::newRow("ArcoLF") << "ArcoLF" << 4;
}

void TestSubscriptionLists::sessionMachineNotCurrentInSetup()
{
    QFETCH(QString, model);
    QFETCH(int, outputs);

    // Three names of the machine, two for each of four inputs and one per output: 19 for Pelion
    // with 8 outputs, 15 for ArcoLF with 4.
    QStringList expected{"name", "metadata", "overlays"};
    for (int i = 1; i <= 4; ++i)
        expected << prefixed(QStringLiteral("in/%1/").arg(i), {"meter", "name"});
    for (int i = 1; i <= outputs; ++i)
        expected << QStringLiteral("out/%1/source").arg(i);

    // Nothing of the settings view, whichever page it shows.
    for (int s = SettingsView::MachineSetup; s <= SettingsView::Limiters; ++s)
        QCOMPARE(subscriptionList(model, false, false, view(WorkspaceView::SetupView, s, 1, 2)), expected);
    QCOMPARE(sessionWorkspaceList(model, WorkspaceView::SetupView), expected);

    // As the current machine it appends the page after the same workspace part.
    const SubscriptionViewState limiters = view(WorkspaceView::SetupView, SettingsView::Limiters);
    QCOMPARE(subscriptionList(model, false, true, limiters), expected + settingsList(model, limiters));
}

void TestSubscriptionLists::eqPage_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<SubscriptionViewState>("state");
    QTest::addColumn<QStringList>("expected");

    const QStringList inputFilters{
        "high_pass/freq",        "high_pass/freq_hide",      "high_pass/type",        "high_pass/type_hide",
        "low_shelf/1/freq",      "low_shelf/1/freq_hide",    "low_shelf/1/slope",     "low_shelf/1/gain",
        "low_shelf/2/freq",      "low_shelf/2/freq_hide",    "low_shelf/2/slope",     "low_shelf/2/gain",
        "fir_high_shelf/freq",   "fir_high_shelf/freq_hide", "fir_high_shelf/enable", "fir_high_shelf/gain",
        "gain",                  "polarity",                 "delay"};
    const QStringList outputFilters{
        "high_pass/freq",  "high_pass/freq_hide",  "high_pass/type",  "high_pass/type_hide",
        "low_pass/freq",   "low_pass/freq_hide",   "low_pass/type",   "low_pass/type_hide",
        "low_shelf/freq",  "low_shelf/freq_hide",  "low_shelf/slope", "low_shelf/gain",
        "high_shelf/freq", "high_shelf/freq_hide", "high_shelf/slope", "high_shelf/gain",
        "gain",            "polarity",             "delay",           "name",
        "module_preset_number"};
    // The rows below pass 6 bands for an input and 8 for an output.
    auto cells = [](const QString &prefix, int count) {
        QStringList out;
        for (int k = 1; k <= count; ++k)
            out << prefixed(prefix + QStringLiteral("eq/%1/").arg(k), {"freq", "freq_hide", "width", "gain"});
        return out;
    };
    const QString in3 = "in/3/";
    const QString out5 = "out/5/";
    const int eq = SettingsView::Equalizers;

    // Id 2 means input 3. The list has 19 filter names, the mute and 6 bands of 4 names, 44 in
    // all.
    QTest::newRow("input 3, set-up") << "Pelion" << view(WorkspaceView::SetupView, eq, 2, 0)
                                     << prefixed(in3, inputFilters) + QStringList{"in/3/mute"} + cells(in3, 6);
    // In the tuning view the page leaves out the mute, so 43 names remain.
    QTest::newRow("input 3, tuning") << "ArcoS" << view(WorkspaceView::TuningView, eq, 2, 0)
                                     << prefixed(in3, inputFilters) + cells(in3, 6);
    // Output 5 is taken although an input id is set too. 21 filter names, mute, meter, three
    // activity names and 8 bands of 4 make 58.
    QTest::newRow("output 5, set-up")
        << "Pelion" << view(WorkspaceView::SetupView, eq, 2, 5)
        << prefixed(out5, outputFilters + QStringList{"mute", "meter"} + kProcActivity) + cells(out5, 8);
    // In the monitoring view the source takes the place of mute, meter and activity names, which
    // gives 54.
    QTest::newRow("output 5, monitoring")
        << "PelionF" << view(WorkspaceView::MonitoringView, eq, 0, 5)
        << prefixed(out5, outputFilters + QStringList{"source"}) + cells(out5, 8);
    QTest::newRow("output 4 of an amplifier")
        << "ArcoL" << view(WorkspaceView::SetupView, eq, 0, 4)
        << prefixed("out/4/", outputFilters + QStringList{"mute", "meter"} + kAmpActivity) + cells("out/4/", 8);

    // A channel the model does not have: no names rather than ones the device cannot know.
    QTest::newRow("output 5 of an amplifier") << "ArcoS" << view(WorkspaceView::SetupView, eq, 2, 5) << QStringList();
    QTest::newRow("output 9 of a processor") << "Pelion" << view(WorkspaceView::SetupView, eq, 0, 9) << QStringList();
    // Counted from 0, id 4 would be input 5, one past the four inputs.
    QTest::newRow("settingsEqId 4, no output") << "Pelion" << view(WorkspaceView::SetupView, eq, 4, 0)
                                               << QStringList();
    QTest::newRow("negative input") << "Pelion" << view(WorkspaceView::SetupView, eq, -1, 0) << QStringList();
}

void TestSubscriptionLists::eqPage()
{
    QFETCH(QString, model);
    QFETCH(SubscriptionViewState, state);
    QFETCH(QStringList, expected);
    QCOMPARE(settingsList(model, state), expected);
}

void TestSubscriptionLists::limiterActivity_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QStringList>("activity");
    // A model of the other family, whose map must not have this model's threshold slot.
    QTest::addColumn<QString>("otherFamilyModel");
    QTest::newRow("Pelion") << "Pelion" << kProcActivity << "ArcoS";
    QTest::newRow("PelionF") << "PelionF" << kProcActivity << "ArcoSF";
    QTest::newRow("ArcoS") << "ArcoS" << kAmpActivity << "Pelion";
    QTest::newRow("ArcoL") << "ArcoL" << kAmpActivity << "Pelion";
    QTest::newRow("ArcoSF") << "ArcoSF" << kAmpActivity << "PelionF";
    QTest::newRow("ArcoLF") << "ArcoLF" << kAmpActivity << "PelionF";
}

void TestSubscriptionLists::limiterActivity()
{
    QFETCH(QString, model);
    QFETCH(QStringList, activity);
    QFETCH(QString, otherFamilyModel);

    const QStringList expected = prefixed("out/3/", activity);
    // Qualified because the test method of the same name hides the function here.
    QCOMPARE(SubscriptionLists::limiterActivity(model, 3), expected);

    // The tuning strip of output 3 carries the same three names after its mute and meter.
    const QStringList tuning = orphanWorkspaceList(model, WorkspaceView::TuningView);
    const int at = tuning.indexOf("out/3/meter");
    // A missing name gives -1, which would make mid() below start at the top of the list.
    QVERIFY(at > 0);
    QCOMPARE(tuning.mid(at + 1, 3), expected);

    // The flavour matters: the third name (the threshold) is a slot of its own family only.
    QVERIFY(SlotMap::slotMapForModel(model).slotByName(expected.at(2)).isValid());
    // out/3/vx_threshold is a processor slot and out/3/vx_threshold_volts an amplifier slot, so a
    // list made for the wrong family would name a slot the device lacks.
    QVERIFY(!SlotMap::slotMapForModel(otherFamilyModel).slotByName(expected.at(2)).isValid());
}

// Every name of every list, for every model and view state (both EQ channel
// kinds, outputs beyond the model included), is a slot of that model's map.
// All the listed names exist in the family maps; the limiter threshold and
// "amplifier_gain" names are family-specific, and the lists follow that.
void TestSubscriptionLists::everyNameIsASlotOfTheModel()
{
    for (const QString &model : SlotMap::modelNames()) {
        const SlotMap &map = SlotMap::slotMapForModel(model);
        QVERIFY(!map.isEmpty());
        QStringList unknown;
        int names = 0;
        // Each pair of view and page runs 5 input ids, 10 output ids and both orphan states, 100
        // lists. The loops count through enumerator values, so a view or page added after the last
        // one named here needs new bounds.
        for (int w = WorkspaceView::SetupView; w <= WorkspaceView::ModulesView; ++w) {
            for (int s = SettingsView::MachineSetup; s <= SettingsView::Limiters; ++s) {
                for (int eq = 0; eq <= 4; ++eq) {
                    for (int sub = 0; sub <= 9; ++sub) {
                        for (const bool orphan : {false, true}) {
                            // The machine is current, so that a session machine's list includes
                            // the settings page as well.
                            const QStringList list = subscriptionList(model, orphan, true, view(w, s, eq, sub));
                            names += list.size();
                            for (const QString &name : list) {
                                if (!map.slotByName(name).isValid() && !unknown.contains(name))
                                    unknown << name;
                            }
                        }
                    }
                }
            }
        }
        // Empty lists would leave nothing unknown and pass, so some names must have been seen.
        QVERIFY(names > 0);
        QVERIFY2(unknown.isEmpty(), qPrintable(model + ": " + unknown.join(", ")));
    }
}

// View changes that leave a list as it was must give an equal list, so a
// machine sends nothing for them.
void TestSubscriptionLists::equalListsBetweenViews_data()
{
    QTest::addColumn<bool>("orphan");
    QTest::addColumn<SubscriptionViewState>("before");
    QTest::addColumn<SubscriptionViewState>("after");
    QTest::addColumn<bool>("equal");

    const int eq = SettingsView::Equalizers;
    // Both views give an orphan the same list, while the same change alters a session machine's
    // list two rows below.
    QTest::newRow("orphan: set-up to modules") << true << view(WorkspaceView::SetupView, SettingsView::Routing)
                                               << view(WorkspaceView::ModulesView, SettingsView::Routing) << true;
    QTest::newRow("session: tuning to monitoring")
        << false << view(WorkspaceView::TuningView, SettingsView::Gains)
        << view(WorkspaceView::MonitoringView, SettingsView::Gains) << true;
    QTest::newRow("session: set-up to modules") << false << view(WorkspaceView::SetupView, SettingsView::Presets)
                                                << view(WorkspaceView::ModulesView, SettingsView::Presets) << false;
    // Output 2 is chosen, so changing the input id from 0 to 3 has no effect.
    QTest::newRow("EQ input id ignored on an output") << false << view(WorkspaceView::TuningView, eq, 0, 2)
                                                      << view(WorkspaceView::TuningView, eq, 3, 2) << true;
    // Same length, names differ at the same positions.
    QTest::newRow("EQ input 1 to input 2") << false << view(WorkspaceView::TuningView, eq, 0, 0)
                                           << view(WorkspaceView::TuningView, eq, 1, 0) << false;
}

void TestSubscriptionLists::equalListsBetweenViews()
{
    QFETCH(bool, orphan);
    QFETCH(SubscriptionViewState, before);
    QFETCH(SubscriptionViewState, after);
    QFETCH(bool, equal);
    // Current in both calls, so that the workspace part and the settings page are both compared.
    const QStringList a = subscriptionList("Pelion", orphan, true, before);
    const QStringList b = subscriptionList("Pelion", orphan, true, after);
    QCOMPARE(a == b, equal);
    QCOMPARE(a != b, !equal);
}

void TestSubscriptionLists::currentMachineSwitch()
{
    const SubscriptionViewState v = view(WorkspaceView::TuningView, SettingsView::MachineSetup);
    const QStringList asCurrent = subscriptionList("ArcoSF", false, true, v);
    const QStringList notCurrent = subscriptionList("ArcoSF", false, false, v);
    QCOMPARE(notCurrent, sessionWorkspaceList("ArcoSF", WorkspaceView::TuningView));
    QCOMPARE(asCurrent, (notCurrent + QStringList{"name", "firmware_version", "power_on"}));

    // A page with nothing to show: becoming current changes nothing.
    const SubscriptionViewState none = view(WorkspaceView::TuningView, SettingsView::Equalizers, 0, 7);
    // Output 7 is past the last output of this model, so the page adds no names.
    QCOMPARE(subscriptionList("ArcoSF", false, true, none), subscriptionList("ArcoSF", false, false, none));
}

void TestSubscriptionLists::unknownModelKeepsChannelFreeNames()
{
    // An unknown model has no channels, so the names of the machine are what is left. "name"
    // stands twice, once from each part: the parts are joined without removing repeats.
    QCOMPARE(subscriptionList("Unknown", false, true, view(WorkspaceView::TuningView, SettingsView::MachineSetup)),
             (QStringList{"name", "metadata", "overlays", "name", "firmware_version", "power_on"}));
    // The names on the Gains page belong to channels, so without channels it gives none, and an
    // orphan's set-up view adds no name of the machine.
    QCOMPARE(subscriptionList("", true, true, view(WorkspaceView::SetupView, SettingsView::Gains)), QStringList());
}

QTEST_GUILESS_MAIN(TestSubscriptionLists)
#include "tst_subscriptionlists.moc"
