// Reading slots back from the device, for the checks that must see what the
// device holds rather than the local echo of what was sent to it.

#include "machine.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include "machinehost.h"
#include "parameter.h"
#include "slotmap.h"

namespace {
// Never written by the application: its answer is the device's, and since a
// device answers in order, it comes after the answers to every read before it.
const QString kReadBackMarker = QStringLiteral("firmware_version");
} // namespace

void Machine::readBackFromDevice(const QStringList &names, const std::function<void(bool)> &done, int timeoutMs)
{
    Parameter *marker = m_registry.value(kReadBackMarker);
    if (m_connectionStatus != Connected || !marker) {
        done(false);
        return;
    }
    // One context per read-back: deleting it ends every connection below, so
    // `done` runs once.
    auto *context = new QObject(this);
    const auto finish = [context, done](bool answered) {
        if (context->property("finished").toBool())
            return;
        context->setProperty("finished", true);
        context->deleteLater();
        done(answered);
    };
    connect(marker, &Parameter::refreshed, context, [finish] { finish(true); });
    connect(this, &Machine::connectionStatusChanged, context, [this, finish] {
        if (m_connectionStatus != Connected)
            finish(false);
    });
    const int timeout = timeoutMs >= 0 ? timeoutMs
        : m_system                     ? m_system->machineTiming().readBackTimeoutMs
                                       : MachineTiming().readBackTimeoutMs;
    QTimer::singleShot(timeout, context, [this, finish] {
        qInfo() << "No answer from device" << name() << "to the check's reads";
        finish(false);
    });

    const SlotMap &map = SlotMap::slotMapForModel(modelName());
    const quint16 handle = quint16(m_handle);
    for (const QString &slot : names) {
        if (map.slotByName(slot).isValid())
            sendToDevice(ComMessage(handle, ComMessage::Read, slot));
    }
    sendToDevice(ComMessage(handle, ComMessage::Read, kReadBackMarker));
}
