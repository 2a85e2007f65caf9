/*
 * Decides, message by message, which lines go to the log, using two limits in a row. take finds
 * the message's Shape by level and masked text and either folds it into the shape's count or hands
 * it to write, which caps the lines of all shapes together. expireInto closes windows that are
 * over, and take calls it first, so that due summaries come before the new message. The times
 * given must not run backwards between calls.
 */
#include "logrepeats.h"

namespace {
// The shape of a longer text is taken from its beginning: enough to tell
// messages apart, and a huge text costs no more than a short one.
constexpr int ShapeLength = 256;
// Windows of other shapes are looked at no more often than this.
constexpr qint64 SweepMs = 100;

QString repeated(const QString &text, int times)
{
    return QStringLiteral("%1 ... repeated %2 times in the last second").arg(text).arg(times);
}
} // namespace

QString LogRepeats::shapeOf(const QString &text)
{
    const QString head = text.left(ShapeLength);
    QString shape;
    shape.reserve(head.size());
    int i = 0;
    while (i < head.size()) {
        const QChar c = head.at(i);
        if (c == QLatin1Char('"')) {
            int j = i + 1;
            // A backslash skips the next character, so an escaped quote does not end the item; an
            // unclosed item runs to the end of the head.
            while (j < head.size() && head.at(j) != QLatin1Char('"'))
                j += head.at(j) == QLatin1Char('\\') ? 2 : 1;
            shape += QLatin1String("\"\"");
            i = j + 1;
        } else if (c.isLetterOrNumber() || c == QLatin1Char('_')) {
            int j = i;
            bool digit = false;
            while (j < head.size() && (head.at(j).isLetterOrNumber() || head.at(j) == QLatin1Char('_'))) {
                digit = digit || head.at(j).isDigit();
                ++j;
            }
            if (digit)
                shape += QLatin1Char('#');
            else
                shape += head.midRef(i, j - i);
            i = j;
        } else {
            shape += c;
            ++i;
        }
    }
    return shape;
}

QVector<LogRepeats::Line> LogRepeats::take(
    QtMsgType type, const QString &text, qint64 nowMs, const QTime &time)
{
    QVector<Line> out;
    expireInto(nowMs, out);
    const Line line { type, time, text };
    // Bypasses both limits and is not counted in either window.
    if (type == QtFatalMsg) {
        out.append(line); // the process ends after it
        return out;
    }
    const QString key = QString::number(int(type)) + QLatin1Char(' ') + shapeOf(text);
    auto it = m_shapes.find(key);
    if (it == m_shapes.end()) {
        if (m_shapes.size() >= MaxShapes) {
            write(line, 1, out, nowMs);
            return out;
        }
        it = m_shapes.insert(key, Shape());
    }
    Shape &shape = *it;
    // The sweep in expireInto pauses between runs, so this shape's window can be over and still
    // open here.
    if (shape.count > 0 && nowMs - shape.windowStartMs >= WindowMs)
        closeWindow(shape, out);
    if (shape.count == 0) {
        // A whole quiet window since the last one ends the folding.
        if (nowMs - shape.windowStartMs >= 2 * WindowMs)
            shape.flooding = false;
        shape.windowStartMs = nowMs;
    }
    ++shape.count;
    // With eight messages in a first window, five are written and three become "repeated 3 times".
    // Eight more in the next window are all folded, as flooding is then set.
    if (!shape.flooding && shape.count <= BurstPerSecond) {
        write(line, 1, out, nowMs);
    } else {
        ++shape.folded;
        shape.last = line;
    }
    return out;
}

QVector<LogRepeats::Line> LogRepeats::expire(qint64 nowMs)
{
    QVector<Line> out;
    expireInto(nowMs, out);
    return out;
}

QVector<LogRepeats::Line> LogRepeats::flush()
{
    QVector<Line> out;
    for (Shape &shape : m_shapes) {
        if (shape.count > 0)
            closeWindow(shape, out);
    }
    m_shapes.clear();
    // Closed last, since the summaries written above may themselves be dropped and counted.
    if (m_globalOpen)
        closeGlobalWindow(out);
    return out;
}

void LogRepeats::expireInto(qint64 nowMs, QVector<Line> &out)
{
    if (m_globalOpen && nowMs - m_globalStartMs >= WindowMs)
        closeGlobalWindow(out);
    if (nowMs < m_nextSweepMs)
        return;
    m_nextSweepMs = nowMs + SweepMs;
    for (auto it = m_shapes.begin(); it != m_shapes.end();) {
        Shape &shape = *it;
        if (shape.count > 0 && nowMs - shape.windowStartMs >= WindowMs)
            closeWindow(shape, out);
        // A full quiet window after the last one: the shape is forgotten.
        if (shape.count == 0 && nowMs - shape.windowStartMs >= 2 * WindowMs)
            it = m_shapes.erase(it);
        else
            ++it;
    }
}

void LogRepeats::closeWindow(Shape &shape, QVector<Line> &out)
{
    if (shape.folded > 0) {
        const Line &last = shape.last;
        // Charged to the moment the window ended, not to when that was noticed. The folded number
        // goes along so that a dropped summary still accounts for all its messages.
        write(Line { last.type, last.time, repeated(last.text, shape.folded) }, shape.folded, out,
            shape.windowStartMs + WindowMs);
    }
    // The total decides, not the folded number: four messages in a flooding window are all folded,
    // yet end the flooding. windowStartMs is kept, as quiet time is measured from it.
    shape.flooding = shape.count > BurstPerSecond;
    shape.count = 0;
    shape.folded = 0;
    shape.last = Line();
}

void LogRepeats::closeGlobalWindow(QVector<Line> &out)
{
    if (m_dropped > 0) {
        // Appended directly rather than through write, so this notice does not use up the limit.
        out.append(Line { QtWarningMsg, m_lastDropped,
            QStringLiteral("log: %1 messages not written in the last second (more than %2 lines a second)")
                .arg(m_dropped)
                .arg(LinesPerSecond) });
    }
    m_globalOpen = false;
    m_written = 0;
    m_dropped = 0;
}

void LogRepeats::write(const Line &line, int stands, QVector<Line> &out, qint64 nowMs)
{
    if (m_globalOpen && nowMs - m_globalStartMs >= WindowMs)
        closeGlobalWindow(out);
    if (!m_globalOpen) {
        m_globalOpen = true;
        m_globalStartMs = nowMs;
    }
    if (m_written < LinesPerSecond) {
        out.append(line);
        ++m_written;
    } else {
        // Counts messages, not lines: a dropped summary of 40 adds 40, a single message 1.
        m_dropped += stands;
        m_lastDropped = line.time;
    }
}
