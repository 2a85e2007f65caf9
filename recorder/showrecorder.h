#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QVector>

#include "recordersample.h"

class RecorderWriter;
class System;

struct RecorderTiming
{
    int sampleIntervalMs = 1000; // one row per channel this often
    int commitIntervalMs = 5000; // rows go to the database in one transaction this often
    int pruneIntervalMs = 3600000; // the retention is applied this often (and at the start)
};

// The show recorder: once a second, per channel of every session machine,
// the level, the limiter's gain reduction and the protection state, and
// every event of the log, into SQLite in the application data directory.
// Sampling only reads values the model already holds; the database work
// runs on a thread of its own, a batch per transaction.
class ShowRecorder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool recording READ isRunning NOTIFY recordingChanged)
    Q_PROPERTY(int retentionDays READ retentionDays NOTIFY retentionDaysChanged)
    Q_PROPERTY(QString databasePath READ databasePath CONSTANT)
    Q_PROPERTY(int minRetentionDays READ minRetentionDays CONSTANT)
    Q_PROPERTY(int maxRetentionDays READ maxRetentionDays CONSTANT)
public:
    static constexpr int minRetentionDaysValue = 1;
    static constexpr int maxRetentionDaysValue = 365;
    // About 1 MiB per machine and hour of show (bench_scale --recorder, 256
    // machines: 30 bytes per row): a week keeps a 16-machine rig with
    // four-hour shows under 450 MiB.
    static constexpr int defaultRetentionDays = 7;

    ShowRecorder(System *system, const QString &databasePath, int retentionDays = defaultRetentionDays,
        const RecorderTiming &timing = RecorderTiming());
    ~ShowRecorder() override;

    // "show-recorder.sqlite" in the application data directory.
    static QString defaultPath();

    // Opens the database and starts sampling; false when it cannot be opened.
    bool start();
    // Writes what is pending and stops.
    void stop();
    bool isRunning() const { return m_sampleTimer.isActive(); }
    int retentionDays() const { return m_retentionDays; }
    // Bounded to 1 .. 365 days; a shorter one prunes at once when recording.
    void setRetentionDays(int days);
    QString databasePath() const { return m_path; }
    int minRetentionDays() const { return minRetentionDaysValue; }
    int maxRetentionDays() const { return maxRetentionDaysValue; }

    // The preferences' switch and field; the application stores both.
    Q_INVOKABLE bool actionSetRecording(bool on);
    Q_INVOKABLE void actionSetRetentionDays(int days) { setRetentionDays(days); }
    qint64 samplesWritten() const { return m_samplesWritten; }
    qint64 samplesTaken() const { return m_samplesTaken; }

    // Writes the post-show report to a file or file URL: PDF when the name
    // ends with ".pdf", HTML otherwise; true when the file was committed.
    Q_INVOKABLE bool actionExportReport(const QString &fileOrUrl);
    // Blocks until the writer has done everything handed to it so far.
    void waitForWriter();

    // Takes one sample of every channel now (the timer does it on its own).
    void sample();
    // Hands what was gathered to the writer.
    void flush();

signals:
    void written(int samples, int events);
    void recordingChanged();
    void retentionDaysChanged();

private:
    void onEntryAdded(qint64 id);
    void onEntryUpdated(qint64 id);
    void prune();

    QPointer<System> m_system;
    QString m_path;
    int m_retentionDays;
    RecorderTiming m_timing;
    QThread m_thread;
    RecorderWriter *m_writer = nullptr;
    QTimer m_sampleTimer;
    QTimer m_commitTimer;
    QTimer m_pruneTimer;
    QVector<RecorderSample> m_samples;
    QVector<RecorderEvent> m_events;
    qint64 m_samplesTaken = 0;
    qint64 m_samplesWritten = 0;
};
