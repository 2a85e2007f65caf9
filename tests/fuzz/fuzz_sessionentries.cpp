// libFuzzer target for the session file's machine and group entries: any
// JSON document handed to Machine::fromSessionJson and Group::fromSessionJson
// (each array member, or the document itself) gives an object or nothing.
#include <QLoggingCategory>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

#include "group.h"
#include "grouptesthost.h"
#include "machine.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    // Bad input logs by design; formatted, but not written.
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    if (doc.isNull())
        return 0;
    QJsonArray entries = doc.isArray() ? doc.array() : QJsonArray { doc.object() };
    static GroupTestHost host;
    for (const QJsonValue &entry : qAsConst(entries)) {
        if (Machine *machine = Machine::fromSessionJson(&host, entry)) {
            machine->toSessionJson();
            host.machines.append(machine);
        }
        if (Group *group = Group::fromSessionJson(&host, entry)) {
            group->toSessionJson();
            // The host may hold it already (a group stores itself).
            Group *old = host.groups.value(group->index());
            if (old != group) {
                delete old;
                host.groups.insert(group->index(), group);
            }
        }
    }
    // Groups first: they refer to the machines.
    qDeleteAll(host.groups);
    host.groups.clear();
    qDeleteAll(host.machines);
    host.machines.clear();
    return 0;
}
