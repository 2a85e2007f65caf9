// Snapshots by remote control: the list of the session's snapshots, and a
// recall into the session's machines within a scope.

#include "oscrequesthandler.h"

#include <QDebug>
#include <QPointer>

#include "snapshotrecall.h"
#include "snapshotstore.h"
#include "system.h"

// Answers "list" and "recall". A recall is tested for shape, length, the right to write, the
// snapshot's name and the scope, in that order; the first test that fails ends it, before anything
// is logged as a write or changed.
void OscRequestHandler::snapshotRequest(const OscPeer &peer, const OscMessage &message, const QString &name)
{
    const QVector<OscArgument> &arguments = message.arguments;
    if (name == QLatin1String("list")) {
        if (!arguments.isEmpty()) {
            error(peer, message.address, WrongType);
            return;
        }
        // The names go back under the address that was asked, one string each; with no snapshots
        // the reply has no arguments.
        OscMessage list { message.address, {} };
        for (const QString &snapshot : m_system->snapshots()->names())
            list.arguments.append(OscArgument::text(snapshot));
        emit reply(peer, list);
        return;
    }
    if (name != QLatin1String("recall")) {
        error(peer, message.address, UnknownPath);
        return;
    }
    // One or two strings. The empty list is ruled out first, since first() needs an element.
    if (arguments.isEmpty() || arguments.size() > 2 || arguments.first().type != 's'
        || (arguments.size() == 2 && arguments.at(1).type != 's')) {
        error(peer, message.address, WrongType);
        return;
    }
    const QString snapshot = arguments.first().value.toString();
    const QString scopeText = arguments.size() == 2 ? arguments.at(1).value.toString() : QString();
    if (snapshot.size() > SnapshotStore::MaxNameLength || scopeText.size() > 256) {
        error(peer, message.address, TooLong);
        return;
    }
    if (!mayWrite(peer, message.address))
        return;
    if (!m_system->snapshots()->find(snapshot)) {
        error(peer, message.address, UnknownSnapshot);
        return;
    }
    // Parsed here so that a bad scope gets its own error; the recall itself is handed the text,
    // not this object.
    RecallScope scope;
    QString why;
    if (!RecallScope::parse(scopeText, &scope, &why)) {
        qInfo() << "OSC: snapshot recall refused," << why << peer.toText();
        error(peer, message.address, UnknownScope);
        return;
    }
    logWrite(peer, message.address, QStringList({ snapshot, scopeText }).join(QLatin1Char(' ')));
    // The answer comes once every machine has been written (a device's
    // slots are read back first).
    QPointer<OscRequestHandler> self(this);
    // A copy for the callback, which can run after the message is gone. The handler may be gone by
    // then too, hence the guarded pointer.
    const QString address = message.address;
    const bool accepted
        = m_system->recallSnapshot(snapshot, scopeText, [self, peer, address, snapshot](int written) {
              if (self)
                  emit self->reply(peer,
                      OscMessage { address, { OscArgument::text(snapshot), OscArgument::integer(written) } });
          });
    if (!accepted)
        error(peer, message.address, NotRecalled);
}
