#pragma once

#include <QStringList>

#include "oscsettings.h"
#include "remotecontrol.h"
#include "osctiming.h"

class OscRequestHandler;
class OscServer;
class System;

// The remote control as the preferences panel sees it: the stored settings
// (changing one stores it and restarts the server), whether the server
// runs, and the current subscribers. Off unless the settings or the command
// line turn it on.
class OscRemote : public RemoteControl
{
    Q_OBJECT
    Q_PROPERTY(QStringList subscribers READ subscribers NOTIFY subscribersChanged)

public:
    OscRemote(System *system, QObject *parent = nullptr, const OscTiming &timing = OscTiming());
    ~OscRemote() override;

    // Reads the settings store and starts the server when enabled. A
    // command-line port (--osc-port) turns it on, on that port, for this run
    // only: the store keeps its own values.
    void start(int commandLinePort = 0);

    // What is in force: the stored settings with the command line's port.
    OscSettings settings() const { return OscSettings(inForce()); }
    bool running() const override;
    QStringList subscribers() const;
    OscRequestHandler *handler() const { return m_handler; }
    OscServer *server() const { return m_server; }

signals:
    void subscribersChanged();

protected:
    void apply() override;

private:
    OscServer *m_server;
    OscRequestHandler *m_handler;
};
