#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QVariantList>

#include "loadcheck.h"

class EventLog;
class System;

// The load check of the whole session ("system check"): every amplifier
// output against its loudspeaker's nominal impedance, as a table, with the
// faults and a summary in the event log.
class SystemCheck : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList rows READ rows NOTIFY finished)
    Q_PROPERTY(QString summary READ summary NOTIFY finished)
    Q_PROPERTY(QString ranAt READ ranAtText NOTIFY finished)

public:
    SystemCheck(System *system, EventLog *log);

    Q_INVOKABLE void actionRun();

    const QList<LoadCheck::Row> &results() const { return m_rows; }
    QVariantList rows() const;
    QString summary() const { return m_summary; }
    QDateTime ranAt() const { return m_ranAt; }
    QString ranAtText() const
    {
        return m_ranAt.isValid() ? m_ranAt.toString(QStringLiteral("HH:mm:ss")) : QString();
    }

signals:
    void finished();

private:
    System *m_system;
    EventLog *m_log;
    QList<LoadCheck::Row> m_rows;
    QString m_summary;
    QDateTime m_ranAt;
};
