#pragma once

#include <QMetaMethod>
#include <QtGlobal>

// How many listeners one signal has, as connectNotify() and
// disconnectNotify() tell it: emitting a signal nobody hears still looks
// into the object's connection lists, a cache miss or two for each of
// thousands of meters. The count may stay above the truth (a listener
// deleted, a disconnection of several at once), which costs only that
// look, never below it. After a disconnection of everything at once it is
// unknown, and the signal is then always emitted.
class ListenerCount
{
public:
    bool any() const { return m_count != 0; }
    void connected()
    {
        if (m_count != Unknown)
            ++m_count;
    }
    void disconnected()
    {
        if (m_count != Unknown && m_count > 0)
            --m_count;
    }
    void unknown() { m_count = Unknown; }

    // From an object's connectNotify() and disconnectNotify(), for the
    // counted signal. disconnectNotify() is called with the connection lists
    // locked: they can not be asked there.
    void connectNotified(const QMetaMethod &signal, const QMetaMethod &counted)
    {
        if (signal == counted)
            connected();
    }
    void disconnectNotified(const QMetaMethod &signal, const QMetaMethod &counted)
    {
        if (!signal.isValid())
            unknown();
        else if (signal == counted)
            disconnected();
    }

private:
    static constexpr quint16 Unknown = 0xffff;
    quint16 m_count = 0;
};
