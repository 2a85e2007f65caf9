#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>

class SimDeviceServer;

// The simulated devices' health: alarm codes, temperatures that drift, the
// load on each amplifier output with scripted faults, clip, limiting and
// protection, each a named control command. Every change goes through the
// front-panel path, so subscribers and later reads see it alike.
class SimHealth : public QObject
{
    Q_OBJECT
public:
    explicit SimHealth(SimDeviceServer *server, QObject *parent = nullptr);

    // Runs a health command (see helpText); false when `words` is none of
    // them. `*ok` tells whether it was carried out, `*why` why not.
    bool execute(const QStringList &words, bool *ok, QString *why);
    static QString helpText();

    // Nominal load of a healthy output before faults are scripted.
    static constexpr double defaultNominalOhms = 8.0;
    // What an open output (cable or every driver gone) and a short read as.
    static constexpr double openOhms = 150.0;
    static constexpr double shortOhms = 0.4;

private:
    void driftStep();
    bool setTemperatures(quint16 handle, double celsius);
    double nominal(quint16 handle, int output) const;

    SimDeviceServer *m_server;
    QTimer m_driftTimer;
    QHash<quint16, double> m_driftPerStep; // °C per step, by handle
    QHash<quint16, double> m_temperature; // the drifting value, by handle
    QHash<quint32, double> m_nominal; // handle << 8 | output
};
