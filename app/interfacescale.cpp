/*
 * Keeps a window scale that takes effect at the next start. storedPercent reads and validates the
 * saved value, applyAtStartup hands it to Qt through the environment, and actionChoose saves a new
 * one. m_percent stays at the running size while m_chosen follows the choice.
 */
#include "interfacescale.h"

#include <QCoreApplication>
#include <QDebug>

#include "settingsstore.h"

InterfaceScale::InterfaceScale(int percent, QObject *parent)
    : QObject(parent), m_percent(percent), m_chosen(percent)
{
}

int InterfaceScale::storedPercent(const QSettings &settings)
{
    const QVariant value = settings.value(QLatin1String(Key));
    if (!value.isValid())
        return 100;
    bool ok = false;
    const int percent = value.toInt(&ok);
    if (!ok || !choices().contains(percent)) {
        qWarning() << "Interface size" << value.toString() << "is not one of 100, 125, 150, 200 - 100 % is used";
        return 100;
    }
    return percent;
}

void InterfaceScale::applyAtStartup(int percent)
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    // Qt reads the variable when the application object is made, so this must run earlier. 125 is
    // written as "1.25"; 100 leaves the environment alone.
    if (percent != 100 && qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
        qputenv("QT_SCALE_FACTOR", QByteArray::number(percent / 100.0));
}

bool InterfaceScale::actionChoose(int percent)
{
    if (!choices().contains(percent))
        return false;
    QSettings settings;
    settings.setValue(QLatin1String(Key), percent);
    QString why;
    const bool stored = SettingsStore::commit(settings, &why);
    if (m_chosen != percent) {
        m_chosen = percent;
        emit chosenPercentChanged();
    }
    if (!stored)
        emit saveFailed(settings.fileName(), why);
    return stored;
}
