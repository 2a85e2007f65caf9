/*
 * Builds the lists of slot names to subscribe to for a device model and the current view. Each
 * public function first reduces the model name to a Model, reserves space with a count function,
 * then lets the matching append function write the names. subscriptionList joins a workspace part,
 * which differs for orphan and session machines, with a settings part for the open page. A count
 * function and its append function describe the same list, so change them together; a wrong count
 * alters only the memory reserved, not the names.
 */
#include "subscriptionlists.h"

#include "slotdef.h"
#include "slotmap.h"

namespace {

// The model facts the lists depend on. Counts are asked only for a known
// model, so an unknown one does not log on every view change.
struct Model
{
    explicit Model(const QString &name)
    {
        // An unknown model has family 0: the counts stay 0, the channel loops do not run, and only
        // names without a channel remain.
        const int family = SlotMap::familyBit(name);
        processor = family == SlotDef::Processor;
        if (family) {
            inputs = SlotMap::inputCount(name);
            outputs = SlotMap::outputCount(name);
        }
    }
    // The number of passes of a loop over outputs 1, 3, 5 and so on: 8 outputs give 4, 5 outputs
    // give 3.
    int oddOutputs() const { return (outputs + 1) / 2; }

    bool processor = false;
    int inputs = 0;
    int outputs = 0;
};

// Used by both the count and the append functions, so that they agree on which views draw output
// strips.
bool showsActivity(int workspaceViewId)
{
    return workspaceViewId == WorkspaceView::TuningView || workspaceViewId == WorkspaceView::MonitoringView;
}

QString inPrefix(int i)
{
    // The trailing slash is included, so callers append the field directly: channel 3 gives
    // "in/3/".
    return QLatin1String("in/") + QString::number(i) + QLatin1Char('/');
}

QString outPrefix(int i)
{
    return QLatin1String("out/") + QString::number(i) + QLatin1Char('/');
}

void appendActivity(QStringList &out, const Model &model, const QString &prefix)
{
    // Both branches add exactly three names. The count functions rely on this, as does the reserve
    // in limiterActivity, so a name added to one branch needs a partner in the other or a count
    // that depends on the model.
    if (model.processor) {
        out << prefix + QLatin1String("limiter/tmax_gain_reduction")
            << prefix + QLatin1String("limiter/xmax_gain_reduction")
            << prefix + QLatin1String("limiter/vx_threshold");
    } else {
        out << prefix + QLatin1String("limiter/amp_protec_gain_reduction")
            << prefix + QLatin1String("limiter/amp_driver_protection")
            << prefix + QLatin1String("limiter/vx_threshold_volts");
    }
}

// Mute, meter and activity of every output: what the tuning and monitoring
// views draw on each output strip.
void appendOutputStrips(QStringList &out, const Model &model)
{
    for (int i = 1; i <= model.outputs; ++i) {
        const QString p = outPrefix(i);
        // Two names here and three from appendActivity make the 5 per output used in the workspace
        // counts.
        out << p + QLatin1String("mute") << p + QLatin1String("meter");
        appendActivity(out, model, p);
    }
}

int orphanWorkspaceCount(const Model &model, int w)
{
    // With 4 inputs and 8 outputs this gives 1 + 40 + 8 = 49 in a view with activity, and 8 in
    // other views.
    return (showsActivity(w) ? 1 + 5 * model.outputs : 0) + 2 * model.inputs;
}

void appendOrphanWorkspace(QStringList &out, const Model &model, int w)
{
    if (showsActivity(w)) {
        out << QStringLiteral("name");
        appendOutputStrips(out, model);
    }
    // Input mute and meter are listed in every workspace view, unlike the output strips.
    for (int i = 1; i <= model.inputs; ++i) {
        const QString p = inPrefix(i);
        out << p + QLatin1String("mute") << p + QLatin1String("meter");
    }
}

int sessionWorkspaceCount(const Model &model, int w)
{
    const bool setup = w == WorkspaceView::SetupView;
    // With 4 inputs and 8 outputs the setup view gives 3 + 8 + 8 = 19; a view with activity gives
    // 3 + 4 + 44 = 51.
    return 3 + model.inputs * (setup ? 2 : 1) + (setup ? model.outputs : 0)
        + (showsActivity(w) ? 5 * model.outputs + model.inputs : 0);
}

void appendSessionWorkspace(QStringList &out, const Model &model, int w)
{
    const bool setup = w == WorkspaceView::SetupView;
    out << QStringLiteral("name") << QStringLiteral("metadata") << QStringLiteral("overlays");
    for (int i = 1; i <= model.inputs; ++i) {
        const QString p = inPrefix(i);
        // The meter is wanted in every view; the name is added only for setup, and the input mute
        // further down only with activity. Settings pages fill in what a view leaves out.
        out << p + QLatin1String("meter");
        if (setup)
            out << p + QLatin1String("name");
    }
    if (setup) {
        for (int i = 1; i <= model.outputs; ++i)
            out << outPrefix(i) + QLatin1String("source");
    }
    if (showsActivity(w)) {
        appendOutputStrips(out, model);
        for (int i = 1; i <= model.inputs; ++i)
            out << inPrefix(i) + QLatin1String("mute");
    }
}

// The channel the EQ page shows: 1-based input or output number, 0 when the
// model has no such channel (nothing is subscribed for a channel that does
// not exist; it would only produce names the device does not know).
int eqInput(const Model &model, const SubscriptionViewState &view)
{
    // An input is chosen by settingsEqId 0 to 3 while subSettingsEqId is 0, so settingsEqId 2
    // means input 3. eqOutput tests the exact opposite, so at most one of the two functions
    // returns a channel.
    if (view.subSettingsEqId != 0 || view.settingsEqId >= 4)
        return 0;
    const int n = view.settingsEqId + 1;
    // The lower bound also catches a negative settingsEqId, and the upper bound a channel beyond
    // the model's inputs.
    return n >= 1 && n <= model.inputs ? n : 0;
}

int eqOutput(const Model &model, const SubscriptionViewState &view)
{
    if (view.subSettingsEqId == 0 && view.settingsEqId < 4)
        return 0;
    // When settingsEqId is 4 or more and subSettingsEqId is still 0, n is 0 and no channel is
    // chosen.
    const int n = view.subSettingsEqId;
    return n >= 1 && n <= model.outputs ? n : 0;
}

int settingsCount(const Model &model, const SubscriptionViewState &view)
{
    const bool setup = view.workspaceViewId == WorkspaceView::SetupView;
    // Each case mirrors the case of the same page in appendSettings: a factor per input, per
    // output or per odd output for every loop there, plus the names without a channel.
    switch (view.settingsViewId) {
    case SettingsView::MachineSetup:
        return 3;
    case SettingsView::InOutSetup:
        // The last factor is 2 where the bridge setting is listed beside the output type, which is
        // on all models but processors.
        return 1 + 4 * model.inputs + model.oddOutputs() * (model.processor ? 1 : 2);
    case SettingsView::Routing:
        return 1 + 2 * model.inputs + model.outputs + model.oddOutputs();
    case SettingsView::Presets:
        return 3 + 7 * model.inputs + 6 * model.outputs + model.oddOutputs();
    case SettingsView::Gains:
        // In setup an output has gain, polarity, delay, mute, meter and three activity names, 8 in
        // all; otherwise only the first three.
        return 4 * model.inputs + model.outputs * (setup ? 8 : 3);
    case SettingsView::Equalizers:
        // 19 and 21 are the lengths of the filter tables in appendEqPage, and the last terms are
        // cells times four names. An input page in setup has 19 + 1 + 24 = 44 names, an output
        // page 21 + 5 + 32 = 58.
        if (eqInput(model, view))
            return 19 + (setup ? 1 : 0) + 6 * 4;
        if (eqOutput(model, view))
            return 21 + (setup ? 5 : 1) + 8 * 4;
        return 0;
    case SettingsView::Limiters:
        // Six names are common to all models; processors add three more, the others one.
        return model.outputs * (model.processor ? 9 : 7);
    default:
        return 0;
    }
}

void appendEqCells(QStringList &out, const QString &prefix, int cells)
{
    for (int k = 1; k <= cells; ++k) {
        // The cell number counts from one: cell 2 of input 3 gives "in/3/eq/2/freq". Four names
        // are added per cell, the factor used in settingsCount.
        const QString c = prefix + QLatin1String("eq/") + QString::number(k) + QLatin1Char('/');
        out << c + QLatin1String("freq") << c + QLatin1String("freq_hide") << c + QLatin1String("width")
            << c + QLatin1String("gain");
    }
}

void appendEqPage(QStringList &out, const Model &model, const SubscriptionViewState &view)
{
    const bool setup = view.workspaceViewId == WorkspaceView::SetupView;
    // Fields relative to the channel prefix. Adding or removing one changes the 19 for inputs in
    // settingsCount, or the 21 for the output table below.
    static const char *const inputFilters[] = {
        "high_pass/freq",         "high_pass/freq_hide",   "high_pass/type",
        "high_pass/type_hide",    "low_shelf/1/freq",      "low_shelf/1/freq_hide",
        "low_shelf/1/slope",      "low_shelf/1/gain",      "low_shelf/2/freq",
        "low_shelf/2/freq_hide",  "low_shelf/2/slope",     "low_shelf/2/gain",
        "fir_high_shelf/freq",    "fir_high_shelf/freq_hide", "fir_high_shelf/enable",
        "fir_high_shelf/gain",    "gain",                  "polarity",
        "delay",
    };
    static const char *const outputFilters[] = {
        "high_pass/freq",  "high_pass/freq_hide", "high_pass/type",  "high_pass/type_hide",
        "low_pass/freq",   "low_pass/freq_hide",  "low_pass/type",   "low_pass/type_hide",
        "low_shelf/freq",  "low_shelf/freq_hide", "low_shelf/slope", "low_shelf/gain",
        "high_shelf/freq", "high_shelf/freq_hide", "high_shelf/slope", "high_shelf/gain",
        "gain",            "polarity",            "delay",           "name",
        "module_preset_number",
    };

    // The input is tried first, but the order does not matter, since the two selectors exclude
    // each other. If both return 0 the page adds nothing.
    if (const int n = eqInput(model, view)) {
        const QString p = inPrefix(n);
        for (const char *name : inputFilters)
            out << p + QLatin1String(name);
        // The session list of the setup view has no input mute, while the views with activity
        // already ask for it.
        if (setup)
            out << p + QLatin1String("mute");
        appendEqCells(out, p, 6);
    } else if (const int n = eqOutput(model, view)) {
        const QString p = outPrefix(n);
        for (const char *name : outputFilters)
            out << p + QLatin1String(name);
        // Outside setup the page asks for the source itself, which the session list carries only
        // in the setup view. In setup it asks for mute, meter and activity instead, which the
        // workspace lists carry only in views with activity.
        if (!setup) {
            out << p + QLatin1String("source");
        } else {
            out << p + QLatin1String("mute") << p + QLatin1String("meter");
            appendActivity(out, model, p);
        }
        appendEqCells(out, p, 8);
    }
}

void appendSettings(QStringList &out, const Model &model, const SubscriptionViewState &view)
{
    const bool setup = view.workspaceViewId == WorkspaceView::SetupView;
    switch (view.settingsViewId) {
    case SettingsView::MachineSetup:
        out << QStringLiteral("name") << QStringLiteral("firmware_version") << QStringLiteral("power_on");
        break;
    case SettingsView::InOutSetup:
        out << QStringLiteral("lindex_card_type");
        for (int i = 1; i <= model.inputs; ++i) {
            const QString p = inPrefix(i);
            out << p + QLatin1String("source") << p + QLatin1String("aes_trim") << p + QLatin1String("dante_trim")
                << p + QLatin1String("fallover");
        }
        // Visits only the odd outputs, so these settings are requested once per pair, under its
        // first output; oddOutputs() gives the number of passes.
        for (int i = 1; i <= model.outputs; i += 2) {
            const QString p = outPrefix(i);
            out << p + QLatin1String("output_type");
            if (!model.processor)
                out << p + QLatin1String("amplifier_bridge");
        }
        break;
    case SettingsView::Routing:
        out << QStringLiteral("outputs_metadata");
        for (int i = 1; i <= model.inputs; ++i) {
            const QString p = inPrefix(i);
            out << p + QLatin1String("routing") << p + QLatin1String("name");
        }
        for (int i = 1; i <= model.outputs; ++i) {
            const QString p = outPrefix(i);
            out << p + QLatin1String("source");
            // The output type is listed under odd outputs only, as on the in/out page.
            if (i % 2)
                out << p + QLatin1String("output_type");
        }
        break;
    case SettingsView::Presets:
        out << QStringLiteral("outputs_metadata") << QStringLiteral("stereo_link_ab")
            << QStringLiteral("stereo_link_cd");
        for (int i = 1; i <= model.inputs; ++i) {
            const QString p = inPrefix(i);
            out << p + QLatin1String("source") << p + QLatin1String("aes_trim") << p + QLatin1String("dante_trim")
                << p + QLatin1String("routing") << p + QLatin1String("name") << p + QLatin1String("preset_number")
                << p + QLatin1String("preset_name");
        }
        for (int i = 1; i <= model.outputs; ++i) {
            const QString p = outPrefix(i);
            out << p + QLatin1String("source") << p + QLatin1String("module_preset_number")
                << p + QLatin1String("composite_component_number") << p + QLatin1String("name")
                << p + QLatin1String("low_pass/freq") << p + QLatin1String("high_pass/freq");
            // Adds a seventh name for odd outputs, counted by the oddOutputs() term in
            // settingsCount.
            if (i % 2)
                out << p + QLatin1String("output_type");
        }
        break;
    case SettingsView::Gains:
        for (int i = 1; i <= model.inputs; ++i) {
            const QString p = inPrefix(i);
            out << p + QLatin1String("gain") << p + QLatin1String("polarity") << p + QLatin1String("delay")
                << p + (setup ? QLatin1String("mute") : QLatin1String("name"));
        }
        for (int i = 1; i <= model.outputs; ++i) {
            const QString p = outPrefix(i);
            out << p + QLatin1String("gain") << p + QLatin1String("polarity") << p + QLatin1String("delay");
            // Views with activity get these five names from the workspace list; in setup the page
            // has to request them.
            if (setup) {
                out << p + QLatin1String("mute") << p + QLatin1String("meter");
                appendActivity(out, model, p);
            }
        }
        break;
    case SettingsView::Equalizers:
        appendEqPage(out, model, view);
        break;
    case SettingsView::Limiters:
        for (int i = 1; i <= model.outputs; ++i) {
            const QString p = outPrefix(i);
            out << p + QLatin1String("delay_oem") << p + QLatin1String("out_gain_oem")
                << p + QLatin1String("limiter/tmax_threshold") << p + QLatin1String("limiter/xmax_freq")
                << p + QLatin1String("limiter/xmax_min_freq") << p + QLatin1String("limiter/xmax_threshold");
            // Processors use "limiter/vx_threshold" and the other models
            // "limiter/vx_threshold_volts", the same split as in appendActivity.
            if (model.processor) {
                out << p + QLatin1String("limiter/vx_threshold") << p + QLatin1String("limiter/vx_threshold_hide")
                    << p + QLatin1String("amplifier_gain");
            } else {
                out << p + QLatin1String("limiter/vx_threshold_volts");
            }
        }
        break;
    // An unknown page adds no names, matching the 0 from settingsCount.
    default:
        break;
    }
}

} // namespace

namespace SubscriptionLists {

QStringList limiterActivity(const QString &modelName, int output)
{
    QStringList out;
    out.reserve(3);
    // The output number goes into the names as given and is not compared with the model's output
    // count, so the caller must pass an existing output.
    appendActivity(out, Model(modelName), outPrefix(output));
    return out;
}

QStringList orphanWorkspaceList(const QString &modelName, int workspaceViewId)
{
    const Model model(modelName);
    QStringList out;
    // The same model and view go to the count and to the append function, so the reserved size
    // matches the list.
    out.reserve(orphanWorkspaceCount(model, workspaceViewId));
    appendOrphanWorkspace(out, model, workspaceViewId);
    return out;
}

QStringList sessionWorkspaceList(const QString &modelName, int workspaceViewId)
{
    const Model model(modelName);
    QStringList out;
    out.reserve(sessionWorkspaceCount(model, workspaceViewId));
    appendSessionWorkspace(out, model, workspaceViewId);
    return out;
}

QStringList settingsList(const QString &modelName, const SubscriptionViewState &view)
{
    const Model model(modelName);
    QStringList out;
    out.reserve(settingsCount(model, view));
    appendSettings(out, model, view);
    return out;
}

QStringList subscriptionList(const QString &modelName, bool isOrphan, bool isCurrentMachine,
                             const SubscriptionViewState &view)
{
    const Model model(modelName);
    const int w = view.workspaceViewId;
    // A session machine that is not the current one gets only its workspace part, as the settings
    // page applies to the current machine; an orphan gets both parts in either case.
    const bool withSettings = isOrphan || isCurrentMachine;
    QStringList out;
    // The conditions repeat those of the appends below. The model is resolved once and shared by
    // both parts, and the workspace names come before the settings names.
    out.reserve((isOrphan ? orphanWorkspaceCount(model, w) : sessionWorkspaceCount(model, w))
                + (withSettings ? settingsCount(model, view) : 0));
    if (isOrphan)
        appendOrphanWorkspace(out, model, w);
    else
        appendSessionWorkspace(out, model, w);
    if (withSettings)
        appendSettings(out, model, view);
    return out;
}

} // namespace SubscriptionLists
