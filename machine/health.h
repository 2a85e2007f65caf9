#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

class Machine;

// The limits that turn a device's health readings into states. Named so the
// views, the log and the tests speak of the same numbers.
struct HealthThresholds
{
    double temperatureWarningC = 70.0; // any of the device's temperatures
    double temperatureFaultC = 85.0;
    double analog5VToleranceWarning = 0.25; // volts off 5 V
    double analog5VToleranceFault = 0.5;
    double limitingGainReductionDb = 3.0; // an output at or above this is limiting
    double heavyLimitingGainReductionDb = 10.0;
};

struct HealthTiming
{
    // The two readings that move with the programme (gain reduction, clip)
    // are read this often; the others are subscribed and come on change.
    int pollIntervalMs = 2000;
};

// The health of one session machine: while it is connected, the device
// reports the slowly changing health slots (alarm, temperatures, supplies,
// protection, load) as they change, through subscriptions made beside the
// views' after each replacement of them (which cancels every earlier one),
// each with a read for its value at once; the two that move with the signal
// are read at a low rate instead, since a subscription would stream them at
// the meters' rate. Keeps the readings and derives per machine and per
// output states. Transitions come out as signals for the event log.
class MachineHealth : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString stateName READ stateName NOTIFY stateChanged)
    Q_PROPERTY(QString reason READ reason NOTIFY stateChanged)
    Q_PROPERTY(int alarm READ alarm NOTIFY readingsChanged)
    Q_PROPERTY(QVariantMap readings READ readings NOTIFY readingsChanged)
    Q_PROPERTY(QVariantList outputs READ outputs NOTIFY readingsChanged)

public:
    enum State { Unknown = 0, Ok = 1, Warning = 2, Fault = 3 };
    Q_ENUM(State)

    struct OutputReading
    {
        bool clip = false;
        int protectionReason = 0;
        double gainReductionDb = 0.0;
        double impedanceOhms = -1.0; // -1: not read yet
        State state = Unknown;
        QString reason;
        qint64 limitingSinceMs = 0; // epoch ms; 0 when not limiting
        bool seen = false; // a reading of the output arrived
    };

    explicit MachineHealth(Machine *machine, const HealthThresholds &thresholds = HealthThresholds());

    // The health slots of a model: machine-wide first, then per output.
    static QStringList machineSlots(const QString &modelName);
    static QStringList outputSlots(const QString &modelName, int output);
    // Of those, the ones read at the low rate rather than subscribed.
    static bool movesWithSignal(const QString &name);
    // What this machine subscribes and what it reads at the low rate.
    const QStringList &subscribedSlots() const { return m_subscribed; }
    const QStringList &polledSlots() const { return m_polled; }
    static QString stateText(State state);

    void setTiming(const HealthTiming &timing);
    const HealthThresholds &thresholds() const { return m_thresholds; }

    // A value that arrived for a slot no parameter holds: true when it was a
    // health slot and was taken.
    bool takeValue(const QString &name, const QVariant &value);
    // Reads the slots that move with the signal (the poll timer does it on its own).
    void poll();

    State state() const { return m_state; }
    QString stateName() const { return stateText(m_state); }
    QString reason() const { return m_reason; }
    int alarm() const { return m_alarm; }
    QVariantMap readings() const { return m_readings; }
    QVariantList outputs() const;
    const QVector<OutputReading> &outputReadings() const { return m_outputs; }
    // The impedance last read on output `output` (from 1); -1 when unknown.
    double impedance(int output) const;

signals:
    void stateChanged();
    void readingsChanged();
    void alarmRaised(int code);
    void alarmCleared(int code);
    // output from 1; kind "clip", "protection", "limiter"; text for the log.
    void outputEvent(int output, const QString &kind, const QString &text);
    // A machine-wide state change (temperature, supply).
    void machineEvent(const QString &kind, const QString &text);

private:
    void onConnectionStatusChanged();
    void onModelChanged();
    void onSubscriptionsSent();
    bool isWatched() const;
    void evaluate();
    State evaluateOutput(OutputReading &out, QString *why) const;

    QPointer<Machine> m_machine;
    HealthThresholds m_thresholds;
    HealthTiming m_timing;
    QTimer m_pollTimer;
    QStringList m_subscribed;
    QStringList m_polled;
    bool m_subscribePending = false;
    QVariantMap m_readings;
    QVector<OutputReading> m_outputs;
    int m_alarm = 0;
    State m_state = Unknown;
    QString m_reason;
    QHash<QString, State> m_machineStates; // by reading name, for the transitions logged
};
