/*
 * Turns a simulator's JSON device list into the device records LabRig takes, starts the rig with
 * them, and passes later calls on to it. Calls that name no device use the first one in the list,
 * whose address and output stand for all of them because one simulator serves the whole list.
 */
#include "devicelab.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "netlab.h"
#include "system.h"

DeviceLab::DeviceLab() = default;

DeviceLab::~DeviceLab() = default;

bool DeviceLab::start(const QString &simulator, const QByteArray &devices, const QStringList &simulatorArgs,
    QString *error, const QByteArray &readyText)
{
    QJsonParseError parsed;
    // The simulator's list forms: an array, or an object holding "devices".
    const QJsonDocument document = QJsonDocument::fromJson(devices, &parsed);
    const QJsonArray list = document.isArray() ? document.array()
                                               : document.object().value(QStringLiteral("devices")).toArray();
    if (parsed.error != QJsonParseError::NoError || list.isEmpty()) {
        *error = QStringLiteral("the device list is not a JSON list of devices: ") + parsed.errorString();
        return false;
    }
    QVector<LabDevice> rigDevices;
    for (const QJsonValue &value : list) {
        // A copy, because take() below removes the fields that have a place of their own in
        // LabDevice; what is left goes into `more`.
        QJsonObject entry = value.toObject();
        // A handle is a number or a text ("0x0100"), as the simulator reads it.
        const QJsonValue handle = entry.take(QStringLiteral("handle"));
        // Base 0 lets the prefix choose the radix: "0x0100" gives 256 and "100" gives 100. Text
        // that is no number gives 0.
        LabDevice device { handle.isString() ? handle.toString().toInt(nullptr, 0) : handle.toInt(),
            entry.take(QStringLiteral("model")).toString(), entry.take(QStringLiteral("name")).toString() };
        const QByteArray more = QJsonDocument(entry).toJson(QJsonDocument::Compact);
        // Drops the outer braces, leaving bare members: {"a":1} becomes "a":1, and {} becomes
        // empty.
        device.more = more.mid(1, more.size() - 2);
        rigDevices.append(device);
    }
    LabRig::Options options;
    options.simulator = simulator;
    options.simulatorArgs = simulatorArgs;
    if (!readyText.isEmpty())
        options.readyText = readyText;
    return m_rig.start(rigDevices, error, options);
}

int DeviceLab::firstHandle() const
{
    // 0 stands for no device, as before start().
    return m_rig.devices().isEmpty() ? 0 : m_rig.devices().first().handle;
}

QHostAddress DeviceLab::deviceAddress() const
{
    return m_rig.address(firstHandle());
}

QByteArray DeviceLab::simulatorOutput() const
{
    return m_rig.isStarted() ? m_rig.output(firstHandle()) : QByteArray();
}

bool DeviceLab::command(const QString &line)
{
    return m_rig.command(firstHandle(), line);
}

QString DeviceLab::deviceValue(int handle, const QString &path)
{
    return m_rig.deviceValue(handle, path);
}

QVariant DeviceLab::readFromDevice(int handle, const QString &model, const QString &slot)
{
    return LabRig::readFromDevice(deviceAddress(), handle, model, slot);
}
