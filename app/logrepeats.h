#pragma once

#include <QHash>
#include <QString>
#include <QTime>
#include <QVector>
#include <QtGlobal>

// Keeps a flood of messages out of the log file: a message repeated more
// than a few times a second is written as one line with its count, and no
// more than a fixed number of lines reach the file in any second, so that no
// peer can fill the disk through the log.
//
// What counts as the same message: the same level and the same text once its
// variable parts are masked (see shapeOf). A peer sending garbage or refused
// requests produces messages that differ only in the values they quote (a
// peer's address and port, a path, the bytes received), so they fold into
// one line; messages of different wording never fold together.
//
// Per shape, a window of one second opens with its first occurrence. The
// first BurstPerSecond occurrences of the window are written as they come;
// the rest are counted and, once the window is over, written as one line:
// the last of them followed by " ... repeated N times in the last second",
// N being the occurrences that line stands for, stamped with the time of the
// last of them. While a shape keeps coming more often than that, each second
// writes only that one line; a second at the normal rate ends the folding.
//
// Not a thread-safe class: the handler calls it under its lock. It keeps no
// clock of its own: every call is given the time.
class LogRepeats
{
public:
    static constexpr int WindowMs = 1000;
    // Occurrences of one shape written as they come in a window.
    static constexpr int BurstPerSecond = 5;
    // Lines written in any window of all messages together; beyond it a
    // message is only counted, and one line says how many were not written.
    static constexpr int LinesPerSecond = 100;
    // Shapes followed at once; a message of a new shape when all are taken
    // is bounded only by LinesPerSecond.
    static constexpr int MaxShapes = 512;

    struct Line
    {
        QtMsgType type = QtDebugMsg;
        QTime time;
        QString text;
    };

    // The text with what varies between occurrences masked: the contents of
    // double-quoted items (strings, byte arrays, and everything the debug
    // stream quotes) and every word that holds a digit (numbers, addresses,
    // handles, hexadecimal bytes).
    static QString shapeOf(const QString &text);

    // The lines to write for one message at `nowMs` (any monotonic clock in
    // milliseconds) and local time `time`: the summaries of windows that
    // are over, then the message itself unless it is folded. Fatal
    // messages are always written.
    QVector<Line> take(QtMsgType type, const QString &text, qint64 nowMs, const QTime &time);
    // The summaries of the windows over at `nowMs`; called by a timer so
    // that the count of a flood that stopped is written without waiting for
    // the next message.
    QVector<Line> expire(qint64 nowMs);
    // Every count still open, as lines (at the end of the log).
    QVector<Line> flush();

private:
    struct Shape
    {
        qint64 windowStartMs = 0;
        int count = 0; // occurrences in the window
        int folded = 0; // of them, not written
        bool flooding = false; // the previous window folded: write nothing as it comes
        Line last; // the last folded occurrence
    };

    void closeWindow(Shape &shape, QVector<Line> &out);
    void closeGlobalWindow(QVector<Line> &out);
    void write(const Line &line, int stands, QVector<Line> &out, qint64 nowMs);
    void expireInto(qint64 nowMs, QVector<Line> &out);

    QHash<QString, Shape> m_shapes;
    // The global window: lines written and messages only counted in it.
    qint64 m_globalStartMs = 0;
    bool m_globalOpen = false;
    qint64 m_nextSweepMs = 0;
    int m_written = 0;
    int m_dropped = 0;
    QTime m_lastDropped;
};
