// libFuzzer target for the machine configuration file reader: the bytes are
// written as a ".crdmc" file (the first byte picks plain or compressed) and
// loaded onto a virtual machine of every model, delayed steps included.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

#include "machine.h"
#include "machinemodel.h"
#include "machinetesthost.h"

namespace {
QTemporaryDir *dir = nullptr;
MachineTestHost *host = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    qSetMessagePattern(QStringLiteral("%{if-critical}%{message}%{endif}"));
    dir = new QTemporaryDir;
    host = new MachineTestHost;
    MachineTiming timing;
    timing.configLoadDelayMs = 0;
    timing.configMetadataDelayMs = 0;
    host->setMachineTiming(timing);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool compressed = data[0] & 1;
    const QByteArray body(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    const QString path = dir->filePath(compressed ? QStringLiteral("fuzz.crdmc") : QStringLiteral("fuzz.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(body);
    file.close();

    const QStringList &models = MachineModel::modelNames();
    Machine machine(host, 100, models.at((data[0] >> 1) % models.size()));
    machine.isFileCompatibleWithMachineModel(path);
    machine.actionLoadMachineConfigFromFile(path);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    host->sent.clear();
    return 0;
}
