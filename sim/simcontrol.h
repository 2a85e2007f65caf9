#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;
class SimDeviceServer;
class SimHealth;

// The simulator's control channel: one command per line on standard input
// (see `help`), so a test or a person at the terminal can act as the
// device's front panel or switch a fault on.
class SimControl : public QObject
{
    Q_OBJECT
public:
    explicit SimControl(SimDeviceServer *server, QObject *parent = nullptr);

    // Runs one command line; false (with a message on stderr) if it is not understood.
    bool execute(const QString &line);
    static QString helpText();

private:
    void onReadable();

    SimDeviceServer *m_server;
    SimHealth *m_health;
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_pending;
};
