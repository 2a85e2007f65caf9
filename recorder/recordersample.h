#pragma once

#include <QMetaType>
#include <QString>
#include <QVector>

// One second of one channel, as the recorder stores it: compact, since a
// large show writes thousands a second (levels in hundredths of a dB).
struct RecorderSample
{
    qint64 timeMs = 0; // epoch milliseconds
    int handle = -1;
    int channel = 0; // inputs -1 .. -4, outputs 1 .. 8
    double peakDb = 0.0;
    double gainReductionDb = 0.0;
    int protection = 0; // the amplifier's protection reason; 0 none
};

// One event log entry.
struct RecorderEvent
{
    qint64 timeMs = 0;
    qint64 endTimeMs = 0; // 0 while it lasts
    int handle = -1;
    QString machine;
    QString kind;
    QString text;
    QString origin;
    qint64 logId = 0; // the event log's id of the entry
    bool update = false; // a later end and text of an entry written before
};

Q_DECLARE_METATYPE(QVector<RecorderSample>)
Q_DECLARE_METATYPE(QVector<RecorderEvent>)
