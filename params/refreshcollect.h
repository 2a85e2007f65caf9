#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

class Parameter;

// Reports once that every parameter of a set has delivered a value since
// construction, then deletes itself. It has no QObject parent; one whose
// set never completes stays alive, connected to its parameters.
class RefreshCollect : public QObject
{
    Q_OBJECT

public:
    explicit RefreshCollect(const QList<Parameter *> &parameters);

signals:
    void refreshed();

private slots:
    void onRefreshed();

private:
    QMap<QString, bool> m_refreshed;
    QList<QPointer<Parameter>> m_parameters;
};
