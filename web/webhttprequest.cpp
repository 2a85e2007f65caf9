/*
 * Collects a request's bytes until its head, and then its body, is whole. feed() is called with
 * whatever arrives; it buffers, hands the head to parseHead() once, and then waits for the
 * announced body length. Complete and Failed are final, and further bytes are ignored after them.
 */
#include "webhttprequest.h"

WebHttpRequest::State WebHttpRequest::feed(const QByteArray &bytes)
{
    if (m_state != State::Incomplete)
        return m_state;
    m_buffer.append(bytes);
    if (!m_headDone) {
        // The whole buffer is searched each time, since the blank line may be split between two
        // reads.
        const int end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return m_buffer.size() > MaxHeadBytes ? fail(431) : State::Incomplete;
        if (end + 4 > MaxHeadBytes)
            return fail(431);
        // parseHead() answers Incomplete for a good head; only Failed stops the request here.
        if (parseHead(m_buffer.left(end)) == State::Failed)
            return m_state;
        m_headDone = true;
        m_buffer.remove(0, end + 4);
        // Must follow m_headDone, which isUpgrade() asks for. Any announced body length is ignored
        // for an upgrade.
        if (isUpgrade()) {
            m_state = State::Complete;
            return m_state;
        }
    }
    // Without Content-Length the length is 0, so the request completes as soon as its head does.
    // Bytes past the body are discarded.
    if (m_buffer.size() >= m_bodyLength) {
        m_body = m_buffer.left(m_bodyLength);
        m_buffer.clear();
        m_state = State::Complete;
    }
    return m_state;
}

bool WebHttpRequest::isUpgrade() const
{
    return m_headDone && m_method == "GET" && header("upgrade").toLower() == "websocket";
}

QByteArray WebHttpRequest::header(const QByteArray &name) const
{
    for (const auto &header : m_headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return QByteArray();
}

QByteArray WebHttpRequest::cookie(const QByteArray &name) const
{
    const QList<QByteArray> cookies = header("cookie").split(';');
    for (const QByteArray &entry : cookies) {
        // Split at the first '=' only, so a value may contain more of them: "a=b=c" gives "b=c"
        // for a. An entry without a name is skipped.
        const int equals = entry.indexOf('=');
        if (equals > 0 && entry.left(equals).trimmed() == name)
            return entry.mid(equals + 1).trimmed();
    }
    return QByteArray();
}

WebHttpRequest::State WebHttpRequest::fail(int status)
{
    m_state = State::Failed;
    m_failureStatus = status;
    m_buffer.clear();
    return m_state;
}

WebHttpRequest::State WebHttpRequest::parseHead(const QByteArray &head)
{
    // Splitting at the line feed leaves a carriage return at the end of the lines, which trimmed()
    // removes.
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1."))
        return fail(400);
    m_method = requestLine.at(0);
    const QByteArray &target = requestLine.at(1);
    if (!target.startsWith('/'))
        return fail(400);
    const int query = target.indexOf('?');
    m_path = query < 0 ? target : target.left(query);
    if (lines.size() - 1 > MaxHeaders)
        return fail(431);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        if (colon <= 0)
            return fail(400);
        m_headers.append({ line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
    }
    // A body in chunks has no length known beforehand, so it is refused with 411, which asks for
    // Content-Length.
    if (!header("transfer-encoding").isEmpty())
        return fail(411);
    const QByteArray length = header("content-length");
    if (!length.isEmpty()) {
        bool ok = false;
        m_bodyLength = length.toInt(&ok);
        if (!ok || m_bodyLength < 0)
            return fail(400);
        // Checked before the body is waited for, so an oversized one is refused from its header
        // alone.
        if (m_bodyLength > MaxBodyBytes)
            return fail(413);
    }
    return State::Incomplete;
}
