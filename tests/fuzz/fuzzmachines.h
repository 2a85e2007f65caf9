#pragma once
// For the targets that load a file onto a virtual machine: one machine per
// model, built at the start, loads input after input as a machine loads one
// file after another. The first byte of an input picks plain or compressed
// and the model; the rest is the file.
#include <QCoreApplication>
#include <QVector>

#include <cstddef>
#include <cstdint>

#include "fuzzapplication.h"
#include "fuzzfile.h"
#include "machine.h"
#include "machinemodel.h"
#include "machinetesthost.h"

class FuzzMachines
{
public:
    // From LLVMFuzzerInitialize: the application, the scratch directory and
    // the machines, whose delayed steps run with `timing`.
    FuzzMachines(int *argc, char ***argv, const QString &target, const MachineTiming &timing)
    {
        startFuzzApplication(argc, argv);
        m_dir = createFuzzScratchDir(target);
        m_host = new MachineTestHost;
        m_host->setMachineTiming(timing);
        for (const QString &model : MachineModel::modelNames())
            m_machines.append(new Machine(m_host, 100 + m_machines.size(), model));
    }

    // Writes the input past its first byte as a file (`compressedName` when
    // the first byte says compressed, "fuzz.json" otherwise) and returns the
    // machine that byte picks; `size` is at least 1.
    Machine *writeInput(const uint8_t *data, size_t size, const QString &compressedName, QString *path) const
    {
        const bool compressed = data[0] & 1;
        *path = writeFuzzFile(
            m_dir, compressed ? compressedName : QStringLiteral("fuzz.json"), data + 1, size - 1);
        return m_machines.at((data[0] >> 1) % m_machines.size());
    }

    // After each input: the delayed steps run, and what the input had deleted
    // later (parameters replaced by a preset) goes; without an event loop it
    // would never go, and nothing would check that it is no longer used.
    void settle() const
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_host->sent.clear();
    }

private:
    QTemporaryDir *m_dir = nullptr;
    MachineTestHost *m_host = nullptr;
    QVector<Machine *> m_machines;
};
