/*
 * Samples the meters of all machines on a timer, collects event log entries, and hands both in
 * batches to a writer on a thread of its own. The pending lists are touched only on this object's
 * side: flush() moves them into a call queued to the writer, so the two threads share no list.
 * Calls queued to the writer run in the order they were posted, which stop() and the export rely
 * on. The thread runs from construction to destruction; start() and stop() only open and close the
 * database and switch the timers and log connections.
 */
#include "showrecorder.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QStandardPaths>

#include "eventlog.h"
#include "health.h"
#include "input.h"
#include "machine.h"
#include "output.h"
#include "parameter.h"
#include "recorderwriter.h"
#include "showreport.h"
#include "system.h"

namespace {

constexpr qint64 dayMs = 24LL * 3600 * 1000;

// A machine without the parameter reads as 0.0, the same as a real 0 dB.
double valueOf(const Machine *machine, const QString &name)
{
    const Parameter *p = machine->parameter(name);
    return p ? p->value().toDouble() : 0.0;
}

} // namespace

ShowRecorder::ShowRecorder(
    System *system, const QString &databasePath, int retentionDays, const RecorderTiming &timing)
    : QObject(system)
    , m_system(system)
    , m_path(databasePath)
    , m_retentionDays(qBound(minRetentionDaysValue, retentionDays, maxRetentionDaysValue))
    , m_timing(timing)
{
    RecorderWriter::registerMetaTypes();
    // Created without a parent, since an object with a parent cannot be moved to another thread.
    m_writer = new RecorderWriter(databasePath);
    m_writer->moveToThread(&m_thread);
    // The writer is deleted as its thread finishes, so no code here deletes it.
    connect(&m_thread, &QThread::finished, m_writer, &QObject::deleteLater);
    // With this as the context the lambda runs on the recorder's thread and not the writer's, so
    // the counter needs no lock.
    connect(m_writer, &RecorderWriter::written, this, [this](int samples, int events) {
        m_samplesWritten += samples;
        emit written(samples, events);
    });
    m_thread.setObjectName(QStringLiteral("recorder"));
    m_thread.start(QThread::LowPriority);

    m_sampleTimer.setInterval(timing.sampleIntervalMs);
    m_commitTimer.setInterval(timing.commitIntervalMs);
    m_pruneTimer.setInterval(timing.pruneIntervalMs);
    connect(&m_sampleTimer, &QTimer::timeout, this, &ShowRecorder::sample);
    connect(&m_commitTimer, &QTimer::timeout, this, &ShowRecorder::flush);
    connect(&m_pruneTimer, &QTimer::timeout, this, &ShowRecorder::prune);
}

ShowRecorder::~ShowRecorder()
{
    // Closing at the end is no choice of the user's: nobody hears of it.
    blockSignals(true);
    // Has to come before quit(): stop() waits for the writer to close, which needs the thread's
    // event loop still running.
    stop();
    m_thread.quit();
    m_thread.wait();
}

QString ShowRecorder::defaultPath()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dir);
    return QDir(dir).filePath(QStringLiteral("show-recorder.sqlite"));
}

// Waits until the writer has opened the database, so the result is known on return. It must not be
// called on the writer's thread, where the blocking call would wait for itself. On failure no
// timer is started and no log entry is collected.
bool ShowRecorder::start()
{
    if (isRunning())
        return true;
    bool opened = false;
    QMetaObject::invokeMethod(m_writer, &RecorderWriter::open, Qt::BlockingQueuedConnection, &opened);
    if (!opened)
        return false;
    if (m_system) {
        connect(m_system->eventLog(), &EventLog::entryAdded, this, &ShowRecorder::onEntryAdded,
            Qt::UniqueConnection);
        connect(m_system->eventLog(), &EventLog::entryUpdated, this, &ShowRecorder::onEntryUpdated,
            Qt::UniqueConnection);
    }
    // Clears out rows that expired while nothing was recording, without waiting for the first
    // prune interval.
    prune();
    m_sampleTimer.start();
    m_commitTimer.start();
    m_pruneTimer.start();
    qInfo().noquote() << "recorder: recording to" << m_path;
    emit recordingChanged();
    return true;
}

void ShowRecorder::stop()
{
    if (!isRunning())
        return;
    m_sampleTimer.stop();
    m_commitTimer.stop();
    m_pruneTimer.stop();
    if (m_system) {
        disconnect(m_system->eventLog(), &EventLog::entryAdded, this, &ShowRecorder::onEntryAdded);
        disconnect(m_system->eventLog(), &EventLog::entryUpdated, this, &ShowRecorder::onEntryUpdated);
    }
    // Queues the last batch ahead of the close below; after the close the writer would drop it.
    // The blocking call then returns with that batch dealt with and the file closed.
    flush();
    QMetaObject::invokeMethod(m_writer, &RecorderWriter::close, Qt::BlockingQueuedConnection);
    qInfo().noquote() << "recorder: stopped";
    emit recordingChanged();
}

bool ShowRecorder::actionSetRecording(bool on)
{
    if (on)
        return start();
    stop();
    return true;
}

void ShowRecorder::setRetentionDays(int days)
{
    const int bounded = qBound(minRetentionDaysValue, days, maxRetentionDaysValue);
    if (bounded == m_retentionDays)
        return;
    m_retentionDays = bounded;
    qInfo().noquote() << "recorder: keeps" << bounded << "days";
    emit retentionDaysChanged();
    // While stopped nothing needs doing, as start() prunes with the new number of days.
    if (isRunning())
        prune();
}

// All samples of one round carry the same time. Inputs are stored as negative channels and outputs
// as positive ones, so input 2 is -2 and output 2 is 2.
void ShowRecorder::sample()
{
    if (!m_system)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const Machine *machine : m_system->machineMap()) {
        const int handle = machine->handle();
        for (int n = 1; n <= machine->inputList().size(); ++n) {
            RecorderSample s;
            s.timeMs = now;
            s.handle = handle;
            s.channel = -n;
            s.peakDb = valueOf(machine, QStringLiteral("in/%1/meter").arg(n));
            m_samples.append(s);
        }
        const QVector<MachineHealth::OutputReading> &health = machine->health()->outputReadings();
        for (int n = 1; n <= machine->outputList().size(); ++n) {
            RecorderSample s;
            s.timeMs = now;
            s.handle = handle;
            s.channel = n;
            s.peakDb = valueOf(machine, QStringLiteral("out/%1/meter").arg(n));
            // There may be fewer health readings than outputs; the outputs beyond them keep 0 for
            // reduction and protection.
            if (n <= health.size()) {
                s.gainReductionDb = health.at(n - 1).gainReductionDb;
                s.protection = health.at(n - 1).protectionReason;
            }
            m_samples.append(s);
        }
    }
    ++m_samplesTaken;
}

void ShowRecorder::onEntryUpdated(qint64 id)
{
    // A knob turned or a drag updates its entry often: the last pending
    // update (or the entry itself, not written yet) takes the new text.
    const EventLog::Entry *e = m_system ? m_system->eventLog()->entry(id) : nullptr;
    if (!e)
        return;
    // Looks back over at most the last 16 pending events, newest first: of 40 it checks 39 down to
    // 24. The match keeps its update flag, so an entry not yet written is still inserted, now with
    // the newer text.
    for (int i = m_events.size() - 1; i >= 0 && i >= m_events.size() - 16; --i) {
        RecorderEvent &pending = m_events[i];
        if (pending.logId == id) {
            pending.text = e->text;
            pending.endTimeMs = e->endTime.isValid() ? e->endTime.toMSecsSinceEpoch() : 0;
            return;
        }
    }
    // Beyond those 16, or already handed to the writer: the entry is copied as for a new one and
    // then marked as an update. The id is compared because onEntryAdded() may have appended
    // nothing.
    onEntryAdded(id);
    if (!m_events.isEmpty() && m_events.last().logId == id)
        m_events.last().update = true;
}

void ShowRecorder::onEntryAdded(qint64 id)
{
    const EventLog::Entry *e = m_system ? m_system->eventLog()->entry(id) : nullptr;
    if (!e)
        return;
    RecorderEvent r;
    r.logId = id;
    r.timeMs = e->time.toMSecsSinceEpoch();
    r.endTimeMs = e->endTime.isValid() ? e->endTime.toMSecsSinceEpoch() : 0;
    r.handle = e->handle;
    r.machine = e->machine;
    r.kind = e->kind;
    r.text = e->text;
    r.origin = e->origin;
    m_events.append(r);
}

void ShowRecorder::flush()
{
    if (m_samples.isEmpty() && m_events.isEmpty())
        return;
    // The exchange leaves both lists empty and gives their contents to the lambda, so sampling can
    // go on at once while the writer works.
    QMetaObject::invokeMethod(m_writer,
        [writer = m_writer, samples = std::exchange(m_samples, {}), events = std::exchange(m_events, {})] {
            writer->write(samples, events);
        });
}

void ShowRecorder::waitForWriter()
{
    // An empty call waits its turn behind everything already queued, so its return means that
    // those writes and prunes are done.
    QMetaObject::invokeMethod(m_writer, [] {}, Qt::BlockingQueuedConnection);
}

bool ShowRecorder::actionExportReport(const QString &fileOrUrl)
{
    if (!m_system)
        return false;
    const QUrl url(fileOrUrl);
    // Accepts a file URL as well as a plain path, which is used as it stands.
    const QString path = url.isLocalFile() ? url.toLocalFile() : fileOrUrl;
    // What was sampled so far goes into the report too.
    if (isRunning()) {
        // The report is given the database file, so pending rows must have reached it first.
        flush();
        waitForWriter();
    }
    const QString database = QFileInfo::exists(m_path) ? m_path : QString();
    return path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? ShowReport::writePdf(path, *m_system, database)
                                                                      : ShowReport::writeHtml(path, *m_system, database);
}

void ShowRecorder::prune()
{
    // 30 days make 2,592,000,000 ms, more than a 32-bit int holds, hence the 64-bit product.
    const qint64 cutoff = QDateTime::currentMSecsSinceEpoch() - qint64(m_retentionDays) * dayMs;
    QMetaObject::invokeMethod(m_writer, [writer = m_writer, cutoff] { writer->prune(cutoff); });
}
