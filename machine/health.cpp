/*
 * Turns the values a device sends into one state for the machine and one per output. The model's
 * slots are split into a list that is subscribed after the views' own and a list read on a timer.
 * takeValue() stores a value, emits the events that follow from comparing it with the old one, and
 * calls evaluate() when something that counts has changed. evaluate() works out the states again
 * from the stored values and the thresholds. onModelChanged() sizes the list of outputs, so it has
 * to run before their values can be taken.
 */
#include "health.h"

#include <tuple>

#include <QDebug>

#include <cmath>
#include <utility>

#include "machine.h"
#include "machinehost.h"
#include "slotmap.h"

namespace {

// machineSlots() picks from this list what to ask for, and takeValue() refuses a machine-wide name
// that is not in it, so a new reading has to be added here.
const QStringList &machineHealthNames()
{
    static const QStringList names = {
        QStringLiteral("worst_alarm"),
        QStringLiteral("temperature"),
        QStringLiteral("other_temperature"),
        QStringLiteral("psu_temperature"),
        QStringLiteral("psu_supply_power"),
        QStringLiteral("psu_breaker_current"),
        QStringLiteral("analog_5V"),
        QStringLiteral("dsp_core_voltage"),
    };
    return names;
}

const QStringList &temperatureNames()
{
    static const QStringList names = { QStringLiteral("temperature"), QStringLiteral("other_temperature"),
        QStringLiteral("psu_temperature") };
    return names;
}

// "out/3/limiter/amp_protec_reason" -> 3 and "limiter/amp_protec_reason".
int outputOf(const QString &name, QString *field)
{
    if (!name.startsWith(QLatin1String("out/")))
        return 0;
    // The search starts behind "out/": in "out/12/amplifier_clip" the slash is at 6 and the two
    // characters before it give 12. A result of 0 leaves `field` untouched.
    const int slash = name.indexOf(QLatin1Char('/'), 4);
    if (slash < 0)
        return 0;
    bool ok = false;
    const int n = name.midRef(4, slash - 4).toInt(&ok);
    if (!ok)
        return 0;
    *field = name.mid(slash + 1);
    return n;
}

} // namespace

MachineHealth::MachineHealth(Machine *machine, const HealthThresholds &thresholds)
    : QObject(machine)
    , m_machine(machine)
    , m_thresholds(thresholds)
{
    if (machine->system())
        m_timing.pollIntervalMs = machine->system()->machineTiming().healthPollIntervalMs;
    m_pollTimer.setInterval(m_timing.pollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &MachineHealth::poll);
    connect(machine, &Machine::connectionStatusChanged, this, &MachineHealth::onConnectionStatusChanged);
    connect(machine, &Machine::modelChanged, this, &MachineHealth::onModelChanged);
    connect(machine, &Machine::subscriptionsSent, this, &MachineHealth::onSubscriptionsSent);
    // The machine may already have its model and its connection, and no signal would repeat them.
    // The first poll of a machine connected by now comes one interval later.
    onModelChanged();
    if (machine->connectionStatus() == Machine::Connected)
        m_pollTimer.start();
}

QStringList MachineHealth::machineSlots(const QString &modelName)
{
    const SlotMap &map = SlotMap::slotMapForModel(modelName);
    QStringList names;
    for (const QString &name : machineHealthNames()) {
        if (map.slotByName(name).isValid())
            names.append(name);
    }
    return names;
}

QStringList MachineHealth::outputSlots(const QString &modelName, int output)
{
    // onModelChanged() gives a processor model no output entries either, so takeValue() refuses
    // "out/..." names for it.
    if (Machine::isProcessorModel(modelName))
        return {};
    const QString prefix = QStringLiteral("out/%1/").arg(output);
    const SlotMap &map = SlotMap::slotMapForModel(modelName);
    QStringList names;
    for (const char *field :
        { "amplifier_clip", "limiter/amp_protec_reason", "overall_gain_reduction", "amplifier_impedance" }) {
        const QString name = prefix + QLatin1String(field);
        if (map.slotByName(name).isValid())
            names.append(name);
    }
    return names;
}

bool MachineHealth::movesWithSignal(const QString &name)
{
    return name.endsWith(QLatin1String("/overall_gain_reduction"))
        || name.endsWith(QLatin1String("/amplifier_clip"));
}

QString MachineHealth::stateText(State state)
{
    switch (state) {
    case Ok:
        return QStringLiteral("ok");
    case Warning:
        return QStringLiteral("warning");
    case Fault:
        return QStringLiteral("fault");
    case Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

void MachineHealth::setTiming(const HealthTiming &timing)
{
    m_timing = timing;
    m_pollTimer.setInterval(timing.pollIntervalMs);
}

// Starts over for the new model. The new subscribed list is not sent from here:
// onSubscriptionsSent() uses it the next time the views' list goes out.
void MachineHealth::onModelChanged()
{
    const QString model = m_machine->modelName();
    QStringList all = machineSlots(model);
    const int outputs = m_machine->outputList().size();
    for (int n = 1; n <= outputs; ++n)
        all += outputSlots(model, n);
    m_subscribed.clear();
    m_polled.clear();
    for (const QString &name : qAsConst(all))
        (movesWithSignal(name) ? m_polled : m_subscribed).append(name);
    m_outputs = QVector<OutputReading>(Machine::isProcessorModel(model) ? 0 : outputs);
    m_readings.clear();
    m_machineStates.clear();
    m_alarm = 0;
    evaluate();
    emit readingsChanged();
}

void MachineHealth::onConnectionStatusChanged()
{
    if (m_machine->connectionStatus() == Machine::Connected) {
        // A repeated Connected signal must not cause an extra read; a fresh connection is read at
        // once instead of one interval later.
        if (!m_pollTimer.isActive()) {
            m_pollTimer.start();
            poll();
        }
        return;
    }
    // Every status but Connected stops the polling, but the readings are dropped only for the two
    // below; otherwise they stay as last read.
    m_pollTimer.stop();
    // What was read of a device that is gone says nothing of it now; an
    // alarm that was raised stays in the log, not on the lamp.
    if (m_machine->connectionStatus() == Machine::Disconnected
        || m_machine->connectionStatus() == Machine::Virtual) {
        // The device did not clear its alarm: the log closes it as lost.
        m_alarm = 0;
        m_readings.clear();
        m_machineStates.clear();
        // The new entries also forget limitingSinceMs: a limiter still active after a reconnect is
        // reported as engaged anew, and its time counts from then.
        m_outputs = QVector<OutputReading>(m_outputs.size());
        evaluate();
        emit readingsChanged();
    }
}

bool MachineHealth::isWatched() const
{
    // Orphans show no health: only the machines of the show are watched.
    return m_machine && m_machine->connectionStatus() == Machine::Connected
        && !(m_machine->system() && m_machine->system()->isOrphan(m_machine));
}

void MachineHealth::poll()
{
    // The timer runs on for an orphan and its ticks end here, so polling resumes without a restart
    // once the machine is no longer one.
    if (isWatched())
        m_machine->readSlots(m_polled);
}

void MachineHealth::onSubscriptionsSent()
{
    // The views' list was sent again (every earlier subscription cancelled):
    // ours follow it once the current turn's replacements are done.
    if (m_subscribePending)
        return;
    m_subscribePending = true;
    // With `this` as context the call is dropped if the object is deleted first. The connection
    // and the list are looked at when it fires, since both may have changed by then.
    QTimer::singleShot(0, this, [this] {
        m_subscribePending = false;
        if (isWatched())
            m_machine->subscribeSlots(m_subscribed);
    });
}

bool MachineHealth::takeValue(const QString &name, const QVariant &value)
{
    QString field;
    const int output = outputOf(name, &field);
    if (output > 0) {
        if (output > m_outputs.size())
            return false;
        OutputReading &out = m_outputs[output - 1];
        // What the output's state reads (evaluateOutput()): the reduction
        // only against its two thresholds.
        const auto inputs = [this, &out] {
            const int band = out.gainReductionDb >= m_thresholds.heavyLimitingGainReductionDb ? 2
                : out.gainReductionDb >= m_thresholds.limitingGainReductionDb                 ? 1
                                                                                              : 0;
            return std::make_tuple(out.seen, out.clip, out.protectionReason, band);
        };
        // Taken before the branches below change the entry. With the default thresholds 4.0 and
        // 6.5 dB are both band 1, so a move between them is not evaluated, while 10.0 dB is band 2
        // and is. `seen` is included so that a first reading leads from Unknown to Ok.
        const auto before = inputs();
        if (field == QLatin1String("amplifier_clip")) {
            const bool clip = value.toBool();
            if (clip && !out.clip)
                emit outputEvent(
                    output, QStringLiteral("clip"), QStringLiteral("output %1 clips").arg(output));
            out.clip = clip;
        } else if (field == QLatin1String("limiter/amp_protec_reason")) {
            // A change from reason 2 to 3 is reported as engaged with reason 3, without a release
            // in between.
            const int reason = value.toInt();
            if (reason != out.protectionReason) {
                emit outputEvent(output, QStringLiteral("protection"),
                    reason ? QStringLiteral("output %1 protection engaged, reason %2").arg(output).arg(reason)
                           : QStringLiteral("output %1 protection released").arg(output));
            }
            out.protectionReason = reason;
        } else if (field == QLatin1String("overall_gain_reduction")) {
            const double gr = std::fabs(value.toDouble());
            const bool limiting = gr >= m_thresholds.limitingGainReductionDb;
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            // limitingSinceMs is flag and start time in one, so a reduction that stays above the
            // limit is reported once. Engaged at 10000 ms and below the limit at 12500 ms, it is
            // released after 2.5 s.
            if (limiting && out.limitingSinceMs == 0) {
                out.limitingSinceMs = now;
                emit outputEvent(output, QStringLiteral("limiter"),
                    QStringLiteral("output %1 limiter engaged (%2 dB)").arg(output).arg(gr, 0, 'f', 1));
            } else if (!limiting && out.limitingSinceMs != 0) {
                const double seconds = (now - out.limitingSinceMs) / 1000.0;
                out.limitingSinceMs = 0;
                emit outputEvent(output, QStringLiteral("limiter"),
                    QStringLiteral("output %1 limiter released after %2 s")
                        .arg(output)
                        .arg(seconds, 0, 'f', 1));
            }
            out.gainReductionDb = gr;
        } else if (field == QLatin1String("amplifier_impedance")) {
            // The load is not among the compared inputs: once the output has been seen, it changes
            // no state.
            out.impedanceOhms = value.toDouble();
        } else {
            return false;
        }
        out.seen = true;
        // These stream with the meters, on every tick: a value that leaves
        // the output's state as it was costs no evaluation.
        if (inputs() != before)
            evaluate();
        emit readingsChanged();
        return true;
    }
    if (!machineHealthNames().contains(name))
        return false;
    if (name == QLatin1String("worst_alarm")) {
        const int code = value.toInt();
        // Going straight from alarm 5 to 7 reports 5 as cleared, then 7 as raised. m_alarm is set
        // before both signals, so a handler that calls alarm() gets 7.
        if (code != m_alarm) {
            const int old = std::exchange(m_alarm, code);
            if (old != 0)
                emit alarmCleared(old);
            if (code != 0)
                emit alarmRaised(code);
        }
    }
    // Read again and again: the same value changes nothing to evaluate.
    const auto known = m_readings.constFind(name);
    // Compared before the insert overwrites the old value. A first value counts as a change even
    // when it is 0, as it can end the Unknown state.
    const bool same = known != m_readings.constEnd() && *known == value;
    m_readings.insert(name, value);
    if (!same)
        evaluate();
    emit readingsChanged();
    return true;
}

MachineHealth::State MachineHealth::evaluateOutput(OutputReading &out, QString *why) const
{
    // The first match gives the reason, so the order matters: with the default thresholds,
    // clipping at 12 dB of reduction reads "heavy limiting", at 4 dB it reads "clip".
    if (out.protectionReason != 0) {
        *why = QStringLiteral("protection (reason %1)").arg(out.protectionReason);
        return Fault;
    }
    if (out.gainReductionDb >= m_thresholds.heavyLimitingGainReductionDb) {
        *why = QStringLiteral("heavy limiting");
        return Warning;
    }
    if (out.clip) {
        *why = QStringLiteral("clip");
        return Warning;
    }
    if (out.gainReductionDb >= m_thresholds.limitingGainReductionDb) {
        *why = QStringLiteral("limiting");
        return Warning;
    }
    why->clear();
    return out.seen ? Ok : Unknown;
}

void MachineHealth::evaluate()
{
    State worst = Unknown;
    QString why;
    // Only a worse state replaces the reason. Among equals the first one raised stays, so a
    // temperature warning keeps its text even when output 2 clips as well.
    const auto raise = [&](State s, const QString &text) {
        if (s > worst) {
            worst = s;
            why = text;
        }
    };
    QHash<QString, State> states;
    const auto track = [&](const QString &name, State s, const QString &text) {
        states.insert(name, s);
        raise(s, text);
        // A reading without an earlier state counts as having been Ok: with the default limits a
        // first 72 °C is reported, a first 40 °C is not. A drop from Fault to Warning is reported
        // too.
        const State before = m_machineStates.value(name, Ok);
        if (s != before && (s > Ok || before > Ok))
            emit machineEvent(name, s > Ok ? text : QStringLiteral("%1 back to normal").arg(name));
    };
    // One reading is enough to leave Unknown, even one without a threshold such as
    // psu_supply_power.
    if (!m_readings.isEmpty())
        raise(Ok, QString());
    if (m_alarm != 0)
        raise(Fault, QStringLiteral("alarm %1").arg(m_alarm));
    for (const QString &name : temperatureNames()) {
        if (!m_readings.contains(name))
            continue;
        const double t = m_readings.value(name).toDouble();
        // The limits are inclusive and the higher one is tested first: by default 85.0 is Fault
        // and 84.9 Warning.
        const State s = t >= m_thresholds.temperatureFaultC ? Fault
            : t >= m_thresholds.temperatureWarningC         ? Warning
                                                            : Ok;
        track(name, s, QStringLiteral("%1 %2 °C").arg(name).arg(t, 0, 'f', 1));
    }
    if (m_readings.contains(QStringLiteral("analog_5V"))) {
        const double v = m_readings.value(QStringLiteral("analog_5V")).toDouble();
        // Deviation counts in both directions: by default 4.7 V is 0.3 off and a Warning, 5.6 V a
        // Fault. A deviation equal to a limit does not exceed it.
        const double off = std::fabs(v - 5.0);
        const State s = off > m_thresholds.analog5VToleranceFault ? Fault
            : off > m_thresholds.analog5VToleranceWarning         ? Warning
                                                                  : Ok;
        track(QStringLiteral("analog_5V"), s, QStringLiteral("analog supply %1 V").arg(v, 0, 'f', 2));
    }
    m_machineStates = states;
    for (int i = 0; i < m_outputs.size(); ++i) {
        QString text;
        OutputReading &out = m_outputs[i];
        out.state = evaluateOutput(out, &text);
        out.reason = text;
        raise(out.state, out.state > Ok ? QStringLiteral("output %1: %2").arg(i + 1).arg(text) : QString());
    }
    // A new reason alone is signalled too, as when a warm device goes from 71.0 to 71.4 °C. The
    // machineEvent signals above went out earlier, so their handlers still see the former state().
    if (worst != m_state || why != m_reason) {
        m_state = worst;
        m_reason = why;
        emit stateChanged();
    }
}

QVariantList MachineHealth::outputs() const
{
    QVariantList list;
    for (const OutputReading &out : m_outputs) {
        list.append(QVariantMap { { QStringLiteral("state"), int(out.state) },
            { QStringLiteral("stateName"), stateText(out.state) }, { QStringLiteral("reason"), out.reason },
            { QStringLiteral("clip"), out.clip },
            { QStringLiteral("protectionReason"), out.protectionReason },
            { QStringLiteral("gainReduction"), out.gainReductionDb },
            { QStringLiteral("impedance"), out.impedanceOhms } });
    }
    return list;
}

double MachineHealth::impedance(int output) const
{
    // -1 is returned both for a number out of range and for a load not read yet.
    return output >= 1 && output <= m_outputs.size() ? m_outputs.at(output - 1).impedanceOhms : -1.0;
}
