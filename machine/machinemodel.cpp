/*
 * Keeps one model name and offers the fixed list it is chosen from. The constructor only logs a
 * name outside that list and still keeps it, so value() can return a name that enumeration() does
 * not contain.
 */
#include "machinemodel.h"

#include <QDebug>

const QStringList &MachineModel::modelNames()
{
    static const QStringList names = {
        QStringLiteral("Pelion"), QStringLiteral("PelionF"), QStringLiteral("ArcoL"),
        QStringLiteral("ArcoS"),  QStringLiteral("ArcoLF"),  QStringLiteral("ArcoSF"),
    };
    return names;
}

MachineModel::MachineModel(const QString &model, QObject *parent)
    : m_model(model)
{
    setParent(parent);
    if (!modelNames().contains(model))
        qCritical() << "MachineModel: unknown model name" << model;
}

QString MachineModel::value() const
{
    return m_model;
}

QStringList MachineModel::enumeration() const
{
    return modelNames();
}

void MachineModel::actionSet(const QString &value)
{
    if (value == m_model)
        return;
    m_model = value;
    emit valueChanged();
}
