// The difference before a recall or a merge, as the views list it.

#include "differencemodel.h"

#include <QDebug>
#include <QFileInfo>
#include <QUrl>

#include "conflictmerge.h"
#include "editrecorder.h"
#include "jsonfile.h"
#include "machine.h"
#include "machinehost.h"
#include "snapshotrecall.h"
#include "snapshotstore.h"
#include "system.h"

DifferenceModel::DifferenceModel(System *system)
    : QAbstractListModel(system)
    , m_system(system)
{
}

// Null once the machine is destroyed, because m_machine is a QPointer. The rows and choices stay
// in place until the next reset, so code that acts on them must check the machine first, as
// applyMerge does.
Machine *DifferenceModel::machine() const
{
    return m_machine;
}

// System::actionAnswerDifferenceQuestion compares these words with its own "file" and "conflict"
// before it merges, so both spellings must change together. Nothing falls through to the empty
// string.
QString DifferenceModel::kindName() const
{
    switch (m_kind) {
    case Conflict:
        return QStringLiteral("conflict");
    case SnapshotKind:
        return QStringLiteral("snapshot");
    case ConfigFile:
        return QStringLiteral("file");
    case Nothing:
        break;
    }
    return QString();
}

int DifferenceModel::rowCount(const QModelIndex &parent) const
{
    // A list model has no children, so a valid parent must report 0 rows.
    return parent.isValid() ? 0 : m_rows.size();
}

QString DifferenceModel::valueText(const QVariant &value)
{
    if (!value.isValid())
        return QStringLiteral("-");
    // Six significant digits: 1234.567 prints as 1234.57. Two sides that differ only beyond that,
    // such as 20000.01 and 20000.04, both print as 20000 although they are listed as a difference.
    if (value.type() == QVariant::Double)
        return QString::number(value.toDouble(), 'g', 6);
    return value.toString();
}

QVariant DifferenceModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const SlotDifference &row = m_rows.at(index.row());
    switch (role) {
    case ChannelRole:
        return row.channel;
    case BlockRole:
        return MachineDiff::blockName(row.block);
    case PathRole:
        return row.path;
    case LeftRole:
        return valueText(row.left);
    case RightRole:
        return valueText(row.right);
    case TakesRightRole:
        // Worked out on each request from the switches, not kept in the row, so a changed switch
        // needs only a dataChanged for this role.
        return takesRight(row);
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> DifferenceModel::roleNames() const
{
    return { { ChannelRole, "channel" }, { BlockRole, "block" }, { PathRole, "path" }, { LeftRole, "left" },
        { RightRole, "right" }, { TakesRightRole, "takesRight" } };
}

// Each show method and clear() end here, so the switches never outlive the difference they were
// made for. A null machine turns the kind into Nothing whatever was asked. m_filename is left
// alone: showConfigFile sets it afterwards and clear() empties it. countChanged also notifies the
// machine and kind properties, so it is emitted even when the number of rows stays the same.
void DifferenceModel::reset(Kind kind, Machine *machine, const QList<SlotDifference> &rows)
{
    beginResetModel();
    m_kind = machine ? kind : Nothing;
    m_machine = machine;
    m_rows = rows;
    m_blocks.clear();
    m_lines.clear();
    endResetModel();
    emit countChanged();
}

void DifferenceModel::showConflict(Machine *machine)
{
    reset(Conflict, machine, machine ? ConflictMerge::difference(*machine) : QList<SlotDifference>());
}

void DifferenceModel::showSnapshot(const QString &name, Machine *machine)
{
    // An unknown name, or a snapshot without an entry for this machine's handle, still shows the
    // kind "snapshot", with no rows.
    const Snapshot *snapshot = m_system->snapshots()->find(name);
    QList<SlotDifference> rows;
    if (snapshot && machine) {
        for (const Snapshot::Entry &entry : snapshot->machines) {
            if (entry.handle == machine->handle())
                rows = SnapshotRecall::difference(*machine, entry, RecallScope());
        }
    }
    reset(SnapshotKind, machine, rows);
}

bool DifferenceModel::showConfigFile(Machine *machine, const QString &filename)
{
    const QString path
        = filename.startsWith(QLatin1String("file:")) ? QUrl(filename).toLocalFile() : filename;
    if (!machine) {
        clear();
        return false;
    }
    const JsonFile::ReadResult file = JsonFile::read(path, QStringLiteral(".crdmc"));
    // The first failed check gives the reason, and the order matters: the model name is read only
    // once the document is known to be an object. The space added after a read error keeps the
    // text non-empty, which is what marks the failure below.
    QString why;
    if (!file.ok())
        why = JsonFile::describe(file.error) + QLatin1Char(' ') + file.errorText;
    else if (!file.document.isObject())
        why = QStringLiteral("not a machine configuration");
    else if (file.document.object().value(QStringLiteral("model_name")).toString() != machine->modelName())
        why = QStringLiteral("saved for another model");
    if (!why.isEmpty()) {
        qWarning() << "Can't compare machine config" << path << "with" << machine->name() << why;
        // Takes away any difference shown before, so that a later merge cannot act on rows of
        // another file.
        clear();
        return false;
    }
    // The file must be the first argument of compare to become the left side, because
    // applyFileMerge writes row.left and the loop below filters on it.
    const MachineValues inFile = MachineValues::fromJson(machine->modelName(), file.document.object());
    QList<SlotDifference> rows;
    for (const SlotDifference &d : MachineDiff::compare(inFile, MachineValues::fromMachine(*machine))) {
        // A slot the file does not hold stays as it is.
        if (d.left.isValid())
            rows.append(d);
    }
    reset(ConfigFile, machine, rows);
    // Kept for applyFileMerge, which names its edit step and its log line after the file.
    m_filename = path;
    return true;
}

void DifferenceModel::clear()
{
    reset(Nothing, nullptr, {});
    m_filename.clear();
}

// The row's own switch wins over its block's, and with neither the row takes the left side. With a
// block switched right and one of its lines then switched left, that line gives false and the
// block's other rows give true.
bool DifferenceModel::takesRight(const SlotDifference &row) const
{
    const auto line = m_lines.constFind(row.path);
    if (line != m_lines.cend())
        return line.value();
    return m_blocks.value(ConflictMerge::blockKey(row.channel, row.block), false);
}

void DifferenceModel::setBlockTakesRight(const QString &channel, const QString &block, bool right)
{
    // A name that is no block gives a negative number and changes nothing.
    const int b = MachineDiff::blockFromName(block);
    if (b < 0)
        return;
    m_blocks.insert(ConflictMerge::blockKey(channel, SlotDifference::Block(b)), right);
    // A block's switch overrides its lines' own.
    for (const SlotDifference &row : qAsConst(m_rows)) {
        if (row.channel == channel && row.block == b)
            m_lines.remove(row.path);
    }
    // Announces the whole list instead of searching for the rows of the block. Without the check,
    // an empty list would give an index for row -1.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(m_rows.size() - 1), { TakesRightRole });
}

void DifferenceModel::setLineTakesRight(const QString &path, bool right)
{
    m_lines.insert(path, right);
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).path == path)
            emit dataChanged(index(i), index(i), { TakesRightRole });
    }
}

bool DifferenceModel::applyMerge()
{
    if (!m_machine)
        return false;
    if (m_kind == ConfigFile)
        return applyFileMerge();
    if (m_kind != Conflict) {
        qInfo() << "No conflict or file shown to merge on machine" << m_machine->name();
        return false;
    }
    // Right becomes Device and left becomes Session. Only switches that were set are passed on; a
    // row nobody touched appears in neither map.
    ConflictMerge merge;
    for (auto it = m_blocks.cbegin(); it != m_blocks.cend(); ++it)
        merge.blocks.insert(it.key(), it.value() ? ConflictMerge::Device : ConflictMerge::Session);
    for (auto it = m_lines.cbegin(); it != m_lines.cend(); ++it)
        merge.lines.insert(it.key(), it.value() ? ConflictMerge::Device : ConflictMerge::Session);
    const bool resolved = ConflictMerge::resolve(*m_machine, merge);
    // An unresolved conflict stays shown with its switches, so the merge can be tried again.
    if (resolved)
        clear();
    return resolved;
}

bool DifferenceModel::applyFileMerge()
{
    Machine &machine = *m_machine;
    // As a whole load: a device being read or in conflict is left alone.
    const Machine::ConnectionStatus status = machine.connectionStatus();
    if (status != Machine::Connected && status != Machine::Virtual) {
        qInfo() << "Can't merge machine config onto" << machine.name() << ": the device is not connected";
        return false;
    }
    QList<QPair<QString, QVariant>> values;
    // Only rows on the file's side are written, since the others already hold the machine's value.
    // Of 5 rows with 2 switched right, 3 values go to the write and the log reports 2 kept.
    for (const SlotDifference &row : qAsConst(m_rows)) {
        if (!takesRight(row))
            values.append({ row.path, row.left });
    }
    const QString file = QFileInfo(m_filename).fileName();
    int written = 0;
    {
        // The inner block ends the scope right after the writes, so they form one undo step and
        // nothing later joins it. A machine without a system has no recorder to pass.
        const EditScope step(machine.system() ? machine.system()->editRecorder() : nullptr,
            QStringLiteral("Configuration %1 (merged)").arg(file));
        written = SnapshotRecall::write(machine, values, false);
    }
    qInfo() << "Machine config" << file << "merged onto" << machine.name() << ":" << written
            << "slots from the file," << m_rows.size() - values.size() << "kept";
    // Must come after the log line, which still needs m_rows for its count.
    clear();
    return true;
}
