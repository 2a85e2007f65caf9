/*
 * Runs the load check over the machines in the system's map and keeps the outcome of the latest
 * run in memory. A run replaces the rows, the summary and the time, and logs low and high outputs
 * one by one as it meets them, with the summary as the last entry.
 */
#include "systemcheck.h"

#include "eventlog.h"
#include "machine.h"
#include "system.h"

SystemCheck::SystemCheck(System *system, EventLog *log)
    : QObject(system)
    , m_system(system)
    , m_log(log)
{
}

void SystemCheck::actionRun()
{
    m_rows.clear();
    // Indexed by the enum value of the result, so those values must stay within 0 to 3.
    int counts[4] = {};
    for (Machine *machine : m_system->machineMap()) {
        const QList<LoadCheck::Row> rows = LoadCheck::checkMachine(*machine, m_system->presetLibrary());
        for (const LoadCheck::Row &row : rows) {
            ++counts[int(row.result)];
            m_rows.append(row);
            if (row.result == LoadCheck::Result::Low || row.result == LoadCheck::Result::High) {
                m_log->add(QStringLiteral("load"), machine,
                    QStringLiteral("output %1 %2: %3 Ω measured, %4 Ω nominal (%5 %6)")
                        .arg(row.output)
                        .arg(LoadCheck::resultText(row.result))
                        .arg(row.measuredOhms, 0, 'f', 1)
                        .arg(row.nominalOhms, 0, 'f', 1)
                        .arg(row.loudspeaker, row.variant),
                    QStringLiteral("load check"));
            }
        }
    }
    // Three passes and one low output give "3 pass, 1 low, 0 high, 0 unknown".
    m_summary = QStringLiteral("%1 pass, %2 low, %3 high, %4 unknown")
                    .arg(counts[int(LoadCheck::Result::Pass)])
                    .arg(counts[int(LoadCheck::Result::Low)])
                    .arg(counts[int(LoadCheck::Result::High)])
                    .arg(counts[int(LoadCheck::Result::Unknown)]);
    m_ranAt = QDateTime::currentDateTime();
    m_log->add(QStringLiteral("load"), nullptr, QStringLiteral("load check: ") + m_summary,
        QStringLiteral("load check"));
    // Emitted last because the properties are read again on this signal: rows, summary and time
    // then belong to the same run.
    emit finished();
}

QVariantList SystemCheck::rows() const
{
    QVariantList list;
    for (const LoadCheck::Row &row : m_rows)
        list.append(row.toMap());
    return list;
}
