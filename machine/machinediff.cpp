// The difference of two sets of a machine's values, slot by slot, in the
// terms the views use (channel, block, EQ cell). Two values are the same
// when the device would hold the same raw value for both.

#include "machinediff.h"

#include <QJsonValue>

#include "machine.h"
#include "parameter.h"
#include "slotmap.h"

namespace {

// Slots a recall must never write, or that the device sets itself: the
// network settings, the hide flags and preset facts a preset sets, and the
// outputs' preset record.
bool isExcludedSlot(const QString &path)
{
    // Matched against the whole path, so these entries cover the machine's own slots only; a slot
    // below a channel, such as "in/1/...", has to be caught by the patterns in the test that
    // follows.
    static const QStringList names = {
        QStringLiteral("mute_all"),
        QStringLiteral("ip_mode"),
        QStringLiteral("static_ip_address"),
        QStringLiteral("link_address"),
        QStringLiteral("outputs_metadata"),
        QStringLiteral("password0"),
        QStringLiteral("device_info"),
        QStringLiteral("snapshot_number"),
        QStringLiteral("find_name"),
        QStringLiteral("hardware_version"),
    };
    // The patterns match inside longer paths: "in/1/preset_number" falls to "/preset_" and
    // "out/3/delay_oem" to "_oem". A new slot whose path contains one of these fragments drops out
    // of comparisons without further notice.
    if (names.contains(path) || path.endsWith(QLatin1String("_hide"))
        || path.contains(QLatin1String("/preset_")) || path.contains(QLatin1String("_oem"))
        || path.contains(QLatin1String("_unknown")))
        return true;
    return false;
}

// A JSON member as the slot's parameter takes it, or invalid for a member of
// another type than the slot's values have.
QVariant jsonMemberValue(const SlotDef &def, const QJsonValue &member)
{
    // Text is taken only where the slot's values are text. For a numeric or switch slot it comes
    // back invalid, so fromJson() leaves the member out instead of storing a value that could not
    // be encoded.
    if (member.isString()) {
        const SlotType type = def.type();
        if (type == SlotType::Select || isBlobType(type) || !def.isValid())
            return member.toString();
        return QVariant();
    }
    // Booleans and numbers pass whatever the slot's type is, and sameValue() sorts out the
    // conversion later. Null, arrays and objects fall through to invalid.
    if (member.isBool() || member.isDouble())
        return member.toVariant();
    return QVariant();
}

} // namespace

MachineValues MachineValues::fromMachine(const Machine &machine)
{
    MachineValues set;
    set.model = machine.modelName();
    const QStringList names = machine.parameterNames();
    for (const QString &name : names) {
        // The filter runs before the value is read, so excluded slots never enter the set and
        // cannot reach toJson() from here.
        if (MachineDiff::isComparedSlot(name, set.model))
            set.values.insert(name, machine.parameter(name)->value());
    }
    return set;
}

// Reads what the refresh buffer already holds and asks the device for nothing. A slot absent from
// the buffer stays absent from the set, and compare() then lists it as a difference against a set
// that has it.
MachineValues MachineValues::fromRefresh(const Machine &machine)
{
    MachineValues set;
    set.model = machine.modelName();
    const QMap<QString, QVariant> &buffer = machine.refreshBuffer();
    for (auto it = buffer.cbegin(); it != buffer.cend(); ++it) {
        if (MachineDiff::isComparedSlot(it.key(), set.model))
            set.values.insert(it.key(), it.value());
    }
    return set;
}

// The model comes from the caller, not from the JSON, and decides both which slots are compared
// and how their members are read.
MachineValues MachineValues::fromJson(const QString &model, const QJsonObject &json)
{
    MachineValues set;
    set.model = model;
    const SlotMap &map = SlotMap::slotMapForModel(model);
    for (auto it = json.constBegin(); it != json.constEnd(); ++it) {
        if (!MachineDiff::isComparedSlot(it.key(), model))
            continue;
        const SlotDef &def = map.slotByName(it.key());
        if (!def.isValid())
            continue;
        const QVariant value = jsonMemberValue(def, it.value());
        if (value.isValid())
            set.values.insert(it.key(), value);
    }
    return set;
}

// The model is not written along, so whoever reads the object back has to supply it to fromJson().
QJsonObject MachineValues::toJson() const
{
    QJsonObject json;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        json.insert(it.key(), QJsonValue::fromVariant(it.value()));
    return json;
}

bool MachineDiff::isComparedSlot(const QString &path, const QString &model)
{
    // All three tests must pass. The set builders and compare() share this one rule, so a change
    // here alters what is collected as well as what is reported.
    return Machine::isConflictParameter(path, model) && Machine::isConfigurationParameter(path, model)
        && !isExcludedSlot(path);
}

bool MachineDiff::sameValue(
    const QString &path, const QString &model, const QVariant &left, const QVariant &right)
{
    // Has to come before any conversion: an invalid QVariant converts to 0, false or an empty
    // string, and a missing slot would then equal a real value of 0. Two missing values count as
    // equal.
    if (!left.isValid() || !right.isValid())
        return left.isValid() == right.isValid();
    const SlotDef &def = SlotMap::slotMapForModel(model).slotByName(path);
    // Without a conversion there is no raw value to compare, so plain equality or the machine's
    // own conflict test decides.
    if (!def.isValid() || !def.conv())
        return left == right || !Machine::valuesConflict(left, right);
    // A name is held as far as its field goes; a choice is its own text.
    if (isBlobType(def.type()))
        return def.encode(left) == def.encode(right);
    if (def.type() == SlotType::Select)
        return left.toString() == right.toString();
    // Converting both sides lets a JSON number 1 match a stored true.
    if (def.type() == SlotType::Bool)
        return left.toBool() == right.toBool();
    // A number and a text never compare equal, whatever they encode to.
    bool leftNumber = false;
    bool rightNumber = false;
    left.toDouble(&leftNumber);
    right.toDouble(&rightNumber);
    if (!leftNumber || !rightNumber || left.type() == QVariant::String || right.type() == QVariant::String)
        return false;
    // Comparing raw values hides differences smaller than the conversion can express, for example
    // a decimal read from a file against the rounded one the device reports.
    return def.encode(left) == def.encode(right);
}

bool MachineDiff::comparable(const MachineValues &left, const MachineValues &right)
{
    return !left.model.isEmpty() && left.model == right.model && SlotMap::modelNames().contains(left.model);
}

QList<SlotDifference> MachineDiff::compare(const MachineValues &left, const MachineValues &right)
{
    QList<SlotDifference> list;
    // Equal sets give an empty list too, so a caller that must tell "no difference" from "not
    // comparable" asks comparable() itself.
    if (!comparable(left, right))
        return list;
    const QString &model = left.model;
    auto add = [&](const QString &path, const QVariant &l, const QVariant &r) {
        SlotDifference d;
        d.path = path;
        d.channel = channelOf(path);
        d.block = blockOf(path, &d.cell);
        d.left = l;
        d.right = r;
        list.append(d);
    };
    // The first pass handles slots held by the left set, shared or not. Membership is tested again
    // because the values are public and may have been filled without the builders.
    for (auto it = left.values.cbegin(); it != left.values.cend(); ++it) {
        if (!isComparedSlot(it.key(), model))
            continue;
        const auto other = right.values.constFind(it.key());
        // A slot the right set lacks becomes an invalid value, which sameValue() reports as
        // different from a valid one.
        const QVariant r = other == right.values.cend() ? QVariant() : other.value();
        if (!sameValue(it.key(), model, it.value(), r))
            add(it.key(), it.value(), r);
    }
    // Only slots missing on the left are added here, so no path is listed twice.
    for (auto it = right.values.cbegin(); it != right.values.cend(); ++it) {
        if (!left.values.contains(it.key()) && isComparedSlot(it.key(), model))
            add(it.key(), QVariant(), it.value());
    }
    // Grouped as the views list them: by channel, then block, then path.
    auto channelRank = [](const QString &channel) {
        // Ranks are numeric, so "in/2" (1002) sorts before "in/10" (1010), which text order would
        // reverse. The machine's own slots rank 0 and come first, outputs start at 2000; the
        // groups stay apart while input numbers are below 1000.
        if (channel.startsWith(QLatin1String("in/")))
            return 1000 + channel.midRef(3).toInt();
        if (channel.startsWith(QLatin1String("out/")))
            return 2000 + channel.midRef(4).toInt();
        return 0;
    };
    // The hashes are walked in no fixed order and std::sort is not stable, so the unique path as
    // last key is what makes the list repeatable. Blocks sort by their enum order.
    std::sort(list.begin(), list.end(), [&](const SlotDifference &a, const SlotDifference &b) {
        const int ca = channelRank(a.channel);
        const int cb = channelRank(b.channel);
        if (ca != cb)
            return ca < cb;
        if (a.block != b.block)
            return a.block < b.block;
        if (a.cell != b.cell)
            return a.cell < b.cell;
        return a.path < b.path;
    });
    return list;
}

QString MachineDiff::channelOf(const QString &path)
{
    if (path.startsWith(QLatin1String("in/")) || path.startsWith(QLatin1String("out/"))) {
        const int first = path.indexOf(QLatin1Char('/'));
        const int second = path.indexOf(QLatin1Char('/'), first + 1);
        // For "in/2/gain" the slashes are at 2 and 4, which gives "in/2". A path with no second
        // slash counts as the machine's.
        if (second > 0)
            return path.left(second);
    }
    return QStringLiteral("machine");
}

SlotDifference::Block MachineDiff::blockOf(const QString &path, int *cell)
{
    // Cleared first, so the caller gets 0 on each return that is not an EQ cell.
    if (cell)
        *cell = 0;
    QStringRef rest(&path);
    const QString channel = channelOf(path);
    if (channel == QLatin1String("machine"))
        return path == QLatin1String("name") || path.startsWith(QLatin1String("component_name/"))
            ? SlotDifference::Names
            : SlotDifference::Settings;
    // Drops the channel and its slash: "out/5/eq/3/gain" becomes "eq/3/gain". The reference points
    // into path and must not outlive it.
    rest = path.midRef(channel.size() + 1);
    if (rest == QLatin1String("gain") || rest == QLatin1String("mute") || rest == QLatin1String("polarity")
        || rest.endsWith(QLatin1String("_trim")))
        return SlotDifference::Gains;
    if (rest == QLatin1String("delay"))
        return SlotDifference::Delay;
    if (rest.startsWith(QLatin1String("high_pass/")) || rest.startsWith(QLatin1String("low_pass/")))
        return SlotDifference::Crossover;
    if (rest.startsWith(QLatin1String("low_shelf/")) || rest.startsWith(QLatin1String("high_shelf/"))
        || rest.startsWith(QLatin1String("fir_high_shelf/")))
        return SlotDifference::Shelves;
    if (rest.startsWith(QLatin1String("eq/"))) {
        // From "eq/3/gain", mid(3) leaves "3/gain" and the first piece gives 3; text that is no
        // number gives 0.
        if (cell)
            *cell = rest.mid(3).split(QLatin1Char('/')).value(0).toInt();
        return SlotDifference::Eq;
    }
    if (rest.startsWith(QLatin1String("limiter/")))
        return SlotDifference::Limiters;
    if (rest == QLatin1String("source") || rest == QLatin1String("routing")
        || rest == QLatin1String("fallover"))
        return SlotDifference::Routing;
    if (rest == QLatin1String("name"))
        return SlotDifference::Names;
    // Whatever no test above claims lands here, such as "amplifier_gain", which is not an exact
    // match for "gain".
    return SlotDifference::Settings;
}

QString MachineDiff::blockName(SlotDifference::Block block)
{
    // Indexed by the enum's value, so the order must follow SlotDifference::Block; a new block
    // needs its name at the same position.
    static const QStringList names = {
        QStringLiteral("gains"),
        QStringLiteral("delay"),
        QStringLiteral("crossover"),
        QStringLiteral("shelves"),
        QStringLiteral("eq"),
        QStringLiteral("limiters"),
        QStringLiteral("routing"),
        QStringLiteral("names"),
        QStringLiteral("settings"),
    };
    return names.value(int(block));
}

int MachineDiff::blockFromName(const QString &name)
{
    // Runs from the first to the last enumerator, so a block added after Settings would not be
    // found until this bound moves. The match is case-sensitive.
    for (int b = SlotDifference::Gains; b <= SlotDifference::Settings; ++b) {
        if (blockName(SlotDifference::Block(b)) == name)
            return b;
    }
    return -1;
}
