#pragma once

#include <QObject>
#include <QString>
#include <QVector>

#include "recordersample.h"

// The recorder's database side, living on a thread of its own so that no
// write ever waits in the event loop of the views and the devices. SQLite in
// write-ahead-log mode: every batch is one transaction, and what was
// committed survives the application being killed.
class RecorderWriter : public QObject
{
    Q_OBJECT
public:
    explicit RecorderWriter(const QString &path);
    ~RecorderWriter() override;

    static void registerMetaTypes();

public slots:
    // Opens (or creates) the database; false with the reason logged.
    bool open();
    void write(const QVector<RecorderSample> &samples, const QVector<RecorderEvent> &events);
    // Deletes what is older than `cutoffMs` (epoch milliseconds).
    void prune(qint64 cutoffMs);
    void close();

signals:
    void written(int samples, int events);
    void failed(const QString &why);

private:
    QString m_path;
    QString m_connection;
    bool m_open = false;
};
