#include "simhealth.h"

#include <QDebug>

#include "simdeviceserver.h"
#include "simdeviceset.h"

namespace {

constexpr int driftStepMs = 1000;

quint32 key(quint16 handle, int output)
{
    return quint32(handle) << 8 | quint32(output & 0xFF);
}

} // namespace

SimHealth::SimHealth(SimDeviceServer *server, QObject *parent)
    : QObject(parent)
    , m_server(server)
{
    m_driftTimer.setInterval(driftStepMs);
    connect(&m_driftTimer, &QTimer::timeout, this, &SimHealth::driftStep);
}

QString SimHealth::helpText()
{
    return QStringLiteral(
        "  alarm <handle> <code>         raise alarm code (worst_alarm); 0 clears it\n"
        "  heat <handle> <celsius>       set every temperature of the device\n"
        "  drift <handle> <celsius/s>    temperatures move by that much each second (0: stop)\n"
        "  load <handle> <out> <ohms>    the nominal load on an amplifier output (healthy)\n"
        "  fault <handle> <out> open|short|driver|none   a load fault: open cable, short,\n"
        "                                one of two drivers lost (twice the nominal), none\n"
        "  clip <handle> <out> on|off    the output clips\n"
        "  limit <handle> <out> <dB>     the output's overall gain reduction\n"
        "  protect <handle> <out> <reason>   amplifier protection engaged with a reason; 0 releases\n");
}

bool SimHealth::execute(const QStringList &words, bool *ok, QString *why)
{
    static const QStringList commands
        = { "alarm", "heat", "drift", "load", "fault", "clip", "limit", "protect" };
    const QString command = words.value(0);
    if (!commands.contains(command))
        return false;
    *ok = false;
    quint16 handle = 0;
    if (!SimDeviceSet::parseNumber(words.value(1), &handle) || !m_server->store(handle)) {
        *why = QStringLiteral("unknown handle");
        return true;
    }
    bool number = false;
    if (command == QLatin1String("alarm") || command == QLatin1String("heat")
        || command == QLatin1String("drift")) {
        const double value = words.value(2).toDouble(&number);
        if (words.size() != 3 || !number) {
            *why = QStringLiteral("expects a handle and a number");
            return true;
        }
        if (command == QLatin1String("alarm")) {
            *ok = m_server->setPanelValue(handle, QStringLiteral("worst_alarm"), QString::number(int(value)));
            if (!*ok)
                *why = QStringLiteral("the device has no alarm slot");
        } else if (command == QLatin1String("heat")) {
            m_temperature.insert(handle, value);
            *ok = setTemperatures(handle, value);
        } else {
            if (value == 0.0)
                m_driftPerStep.remove(handle);
            else
                m_driftPerStep.insert(handle, value);
            if (m_driftPerStep.isEmpty())
                m_driftTimer.stop();
            else if (!m_driftTimer.isActive())
                m_driftTimer.start();
            *ok = true;
        }
        return true;
    }

    const int output = words.value(2).toInt(&number);
    const QString prefix = QStringLiteral("out/%1/").arg(output);
    if (words.size() != 4 || !number || output < 1 || output > 8) {
        *why = QStringLiteral("expects a handle, an output and a value");
        return true;
    }
    const QString arg = words.at(3);
    QString path;
    QString text = arg;
    if (command == QLatin1String("load")) {
        const double ohms = arg.toDouble(&number);
        if (!number || ohms <= 0) {
            *why = QStringLiteral("bad load");
            return true;
        }
        m_nominal.insert(key(handle, output), ohms);
        path = prefix + QLatin1String("amplifier_impedance");
    } else if (command == QLatin1String("fault")) {
        const double n = nominal(handle, output);
        double ohms = n;
        if (arg == QLatin1String("open"))
            ohms = openOhms;
        else if (arg == QLatin1String("short"))
            ohms = shortOhms;
        else if (arg == QLatin1String("driver"))
            ohms = 2.0 * n;
        else if (arg != QLatin1String("none")) {
            *why = QStringLiteral("unknown fault (open, short, driver, none)");
            return true;
        }
        path = prefix + QLatin1String("amplifier_impedance");
        text = QString::number(ohms);
    } else if (command == QLatin1String("clip")) {
        if (arg != QLatin1String("on") && arg != QLatin1String("off")) {
            *why = QStringLiteral("on or off");
            return true;
        }
        path = prefix + QLatin1String("amplifier_clip");
    } else if (command == QLatin1String("limit")) {
        arg.toDouble(&number);
        path = prefix + QLatin1String("overall_gain_reduction");
    } else {
        arg.toInt(&number);
        path = prefix + QLatin1String("limiter/amp_protec_reason");
    }
    if (!number && command != QLatin1String("fault") && command != QLatin1String("clip")) {
        *why = QStringLiteral("bad number");
        return true;
    }
    *ok = m_server->setPanelValue(handle, path, text);
    if (!*ok)
        *why = QStringLiteral("the device has no such output slot (amplifiers only)");
    return true;
}

double SimHealth::nominal(quint16 handle, int output) const
{
    return m_nominal.value(key(handle, output), defaultNominalOhms);
}

bool SimHealth::setTemperatures(quint16 handle, double celsius)
{
    bool any = false;
    for (const char *name : { "temperature", "other_temperature", "psu_temperature" })
        any |= m_server->setPanelValue(handle, QString::fromLatin1(name), QString::number(celsius, 'f', 2));
    return any;
}

void SimHealth::driftStep()
{
    for (auto it = m_driftPerStep.cbegin(); it != m_driftPerStep.cend(); ++it) {
        double &t = m_temperature[it.key()];
        if (t == 0.0)
            t = 35.0;
        t = qBound(-20.0, t + it.value(), 120.0);
        setTemperatures(it.key(), t);
    }
}
