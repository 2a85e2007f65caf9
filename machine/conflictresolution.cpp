// How a session machine and its device are brought to agree when the
// session's values win: every configuration value is written to the device,
// then a refresh reads them back and the machine is Connected again.
#include "machine.h"

#include <QDebug>

#include "machinehost.h"
#include "parameter.h"

void Machine::pushConfiguration()
{
    if (m_connectionStatus != Connected && m_connectionStatus != ResolvingConflicts) {
        emit refreshed();
        return;
    }
    const quint16 handle = quint16(m_handle);
    const QString model = modelName();
    for (auto it = m_registry.cbegin(); it != m_registry.cend(); ++it) {
        if (isConfigurationParameter(it.key(), model))
            sendToDevice(ComMessage(handle, ComMessage::Write, it.key(), it.value()->value()));
    }
    setIsRefreshed(false);
    // The device answers in order: this answer closes the refresh.
    sendToDevice(ComMessage(handle, ComMessage::Read, QStringLiteral("device_handle")));
}

void Machine::actionResolveConflictApply()
{
    // Set quietly: the views keep the machine as it was until it is Connected.
    m_connectionStatus = ResolvingConflicts;
    connect(this, &Machine::refreshed, this, &Machine::postResolveConflict, Qt::UniqueConnection);
    pushConfiguration();
}

void Machine::postResolveConflict()
{
    disconnect(this, &Machine::refreshed, this, &Machine::postResolveConflict);
    setConnectionStatus(Connected);
}
