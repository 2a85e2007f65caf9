#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// One HTTP/1.1 request read from a browser's bytes as they arrive, within
// fixed bounds: the head (request line and headers) at most MaxHeadBytes,
// at most MaxHeaders headers, a body only by Content-Length and at most
// MaxBodyBytes. Anything past a bound, or malformed, ends in Failed with
// the status to answer.
class WebHttpRequest
{
public:
    static constexpr int MaxHeadBytes = 8192;
    static constexpr int MaxHeaders = 48;
    static constexpr int MaxBodyBytes = 2048;

    enum class State { Incomplete, Complete, Failed };

    // Takes the bytes that came; the state after them. Bytes after a
    // complete request are not taken (one request per connection).
    State feed(const QByteArray &bytes);
    // Whether the head is complete and says a WebSocket upgrade: then the
    // bytes belong to the WebSocket handshake and no body is read.
    bool isUpgrade() const;

    State state() const { return m_state; }
    int failureStatus() const { return m_failureStatus; }
    const QByteArray &method() const { return m_method; }
    // The path of the target, without its query.
    const QByteArray &path() const { return m_path; }
    // The first value of the header (names compare without case), or empty.
    QByteArray header(const QByteArray &name) const;
    // The value of one cookie of the Cookie header, or empty.
    QByteArray cookie(const QByteArray &name) const;
    const QByteArray &body() const { return m_body; }

private:
    State fail(int status);
    State parseHead(const QByteArray &head);

    State m_state = State::Incomplete;
    int m_failureStatus = 0;
    QByteArray m_buffer;
    bool m_headDone = false;
    int m_bodyLength = 0;
    QByteArray m_method;
    QByteArray m_path;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    QByteArray m_body;
};
