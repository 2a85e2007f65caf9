#pragma once

#include <QStringList>

#include "selectparaminterface.h"

// The model name of a machine as a choice among the six models.
class MachineModel : public SelectParamInterface
{
    Q_OBJECT

public:
    // The six model names, in the order the views offer them.
    static const QStringList &modelNames();

    // `model` must be one of modelNames().
    MachineModel(const QString &model, QObject *parent);

    QString value() const override;
    QStringList enumeration() const override;
    // Stores the name without checking it; emits valueChanged() on a change.
    void actionSet(const QString &value) override;

private:
    QString m_model;
};
