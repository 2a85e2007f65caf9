// libFuzzer target for the session file's machine and group entries: any
// JSON document, each array member (or the document itself) read as a
// machine entry and as a group entry. Machines of the six models are built
// once (handles 100 to 105) and each entry's values are read into the one of
// its model, as Machine::fromSessionJson does for a new machine; an entry of
// another model goes to fromSessionJson itself, which refuses it. Groups are
// built by Group::fromSessionJson, may take the machines as members, and go
// at the end of each input.
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzzapplication.h"
#include "group.h"
#include "grouptesthost.h"
#include "machine.h"
#include "machinemodel.h"

namespace {
GroupTestHost *host = nullptr;
QMap<QString, Machine *> machines;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    startFuzzApplication(argc, argv);
    host = new GroupTestHost;
    for (const QString &model : MachineModel::modelNames()) {
        auto *machine = new Machine(host, 100 + machines.size(), model);
        machines.insert(model, machine);
        host->machines.append(machine);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument doc
        = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    if (doc.isNull())
        return 0;
    const QJsonArray entries = doc.isArray() ? doc.array() : QJsonArray { doc.object() };
    for (const QJsonValue &entry : entries) {
        const QJsonObject json = entry.toObject();
        if (Machine *machine = machines.value(json.value(QStringLiteral("model_name")).toString())) {
            machine->readSessionValues(json);
        } else if (Machine::fromSessionJson(host, entry)) {
            std::abort(); // an entry without a known model makes no machine
        }
        // A group stores itself in the host, replacing one of the same index.
        if (Group *group = Group::fromSessionJson(host, entry))
            group->toSessionJson();
    }
    qDeleteAll(host->groups);
    host->groups.clear();
    // What the machines would send piles up otherwise, and so do the events
    // they post (deletions included) without an event loop.
    host->sent.clear();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
