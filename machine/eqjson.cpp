// A channel's EQ as a JSON object keyed by names relative to the channel:
// what the EQ clipboard and EQ files carry between channels and machines.

#include "machine.h"

#include <QDebug>
#include <QJsonObject>

#include "filevalues.h"
#include "machinehost.h"
#include "parameter.h"

namespace {

// These are substring tests on the name after "in/N/", so a whole block passes whatever its field
// is. Group slots are ruled out first, since a name with "group/" in it can also contain "eq/".
bool isInputEqName(const QString &rest)
{
    return !rest.contains(QLatin1String("group/"))
        && (rest.contains(QLatin1String("eq/")) || rest.contains(QLatin1String("low_shelf"))
            || rest.contains(QLatin1String("fir_high_shelf")) || rest.contains(QLatin1String("high_pass")));
}

// "high_shelf" is matched as a substring too, so a name with "fir_high_shelf" would also pass
// here.
bool isOutputEqName(const QString &rest)
{
    return rest.contains(QLatin1String("eq/")) || rest.contains(QLatin1String("low_shelf"))
        || rest.contains(QLatin1String("high_shelf"));
}

// Stricter than the tests above: the block must follow the channel prefix directly. With prefix
// "out/2/" and block "eq", "out/2/eq/1/gain" passes and "out/2/x/eq/1" does not.
bool startsWithAny(const QString &name, const QString &prefix, const QStringList &blocks)
{
    for (const QString &block : blocks) {
        if (name.startsWith(prefix + block))
            return true;
    }
    return false;
}

} // namespace

// A name is hidden when a true flag with "hide" in its name lies under the same path:
// "out/1/eq/3/gain" looks through "out/1/eq/3/". The registry is sorted by name, so these entries
// are adjacent and the scan ends at the first foreign key.
bool Machine::isHiddenBlock(const QString &name) const
{
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return false;
    const QString block = name.left(slash + 1);
    for (auto it = m_registry.lowerBound(block); it != m_registry.cend() && it.key().startsWith(block);
         ++it) {
        const QString &candidate = it.key();
        if (candidate.contains(QLatin1String("hide")) && !candidate.contains(QLatin1String("/group"))
            && it.value()->value().toBool())
            return true;
    }
    return false;
}

// Output counts from 1 and takes precedence; output 0 selects the input, which counts from 0, so
// input 0 reads "in/1/". An index out of range gives an empty object.
QJsonValue Machine::eqToJson(int input, int output) const
{
    QJsonObject eq;
    if (output != 0) {
        if (output < 1 || output > m_outputs.size())
            return eq;
        const QString prefix = QStringLiteral("out/%1/").arg(output);
        for (auto it = m_registry.cbegin(); it != m_registry.cend(); ++it) {
            if (!it.key().startsWith(prefix))
                continue;
            // Dropping the prefix makes the key portable: "out/2/eq/1/gain" is stored as
            // "eq/1/gain" and can be loaded onto output 3.
            const QString rest = it.key().mid(prefix.size());
            if (isOutputEqName(rest) && !isHiddenBlock(it.key()))
                eq.insert(rest, it.value()->toJson());
        }
        return eq;
    }
    if (input < 0 || input >= m_inputs.size())
        return eq;
    const QString prefix = QStringLiteral("in/%1/").arg(input + 1);
    for (auto it = m_registry.cbegin(); it != m_registry.cend(); ++it) {
        if (!it.key().startsWith(prefix))
            continue;
        const QString rest = it.key().mid(prefix.size());
        if (isInputEqName(rest))
            eq.insert(rest, it.value()->toJson());
    }
    return eq;
}

void Machine::loadEqFromJson(int input, int output, const QJsonValue &value)
{
    const EditScope step(m_system ? m_system->editRecorder() : nullptr,
                         output != 0 ? QStringLiteral("EQ of output %1").arg(output)
                                     : QStringLiteral("EQ of input %1").arg(input + 1));
    const QJsonObject eq = value.toObject();
    QString prefix;
    QStringList blocks;
    if (output != 0) {
        qInfo() << "loading EQ from file onto output" << output;
        if (output < 1 || output > m_outputs.size())
            return;
        prefix = QStringLiteral("out/%1/").arg(output);
        blocks
            = QStringList { QStringLiteral("eq"), QStringLiteral("low_shelf"), QStringLiteral("high_shelf") };
    } else {
        qInfo() << "loading EQ from file onto input" << input + 1;
        if (input < 0 || input >= m_inputs.size())
            return;
        prefix = QStringLiteral("in/%1/").arg(input + 1);
        blocks = QStringList { QStringLiteral("eq"), QStringLiteral("low_shelf"),
            QStringLiteral("fir_high_shelf"), QStringLiteral("high_pass") };
    }
    FileValues values(QStringLiteral("EQ for %1").arg(prefix.chopped(1)));
    // Names first: a write may register or retire parameters.
    const QStringList names = m_registry.keys();
    for (const QString &name : names) {
        if (!startsWithAny(name, prefix, blocks) || !m_registry.contains(name))
            continue;
        if (output != 0 && isHiddenBlock(name)) {
            if (name.startsWith(prefix + QLatin1String("eq")))
                qInfo() << name << "is unavailable. EQ parameter can't be pasted";
            continue;
        }
        const QString rest = name.mid(prefix.size());
        const QJsonValue given = eq.value(rest);
        if (given.isUndefined() || given.isNull()) {
            qInfo() << rest << "can't be adjusted";
            continue;
        }
        const QJsonValue member = values.check(*m_registry.value(name), given);
        if (!member.isUndefined())
            writeParameter(name, member.toVariant());
    }
    values.log();
}
