// libFuzzer target for preset bank files (".crdpb", or plain JSON under
// another name): the bytes are written as a bank file and loaded onto a
// virtual machine of every model, the records completed from the channel
// defaults and the delayed check included.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTime>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "machine.h"
#include "machinemodel.h"
#include "machinetesthost.h"

namespace {
QTemporaryDir *dir = nullptr;
MachineTestHost *host = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    qSetMessagePattern(QStringLiteral("%{if-critical}%{message}%{endif}"));
    dir = new QTemporaryDir;
    host = new MachineTestHost;
    MachineTiming timing;
    timing.bankCheckDelayMs = 0;
    host->setMachineTiming(timing);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool compressed = data[0] & 1;
    const QString path = dir->filePath(compressed ? QStringLiteral("fuzz.crdpb") : QStringLiteral("fuzz.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char *>(data) + 1, qint64(size - 1));
    file.close();

    const QStringList &models = MachineModel::modelNames();
    Machine machine(host, 100, models.at((data[0] >> 1) % models.size()));
    machine.actionLoadMachinePresetBank(path, QTime::currentTime(), nullptr);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    host->sent.clear();
    return 0;
}
