/*
 * Turns OSC messages from allowed peers into reads, writes and subscriptions on the system.
 * handle() splits the address and its second element picks the method that does the work; methods
 * that change a value ask mayWrite() first. Results leave through the reply signals, mostly by way
 * of answer() and error(). Reading a machine may have to wait for the device, so such an answer
 * can come after handle() has returned. m_confirming, kept by replyRequest(), tells the machine
 * and group writes which peers want each written value echoed.
 */
#include "oscrequesthandler.h"

#include <QDebug>
#include <QMetaEnum>

#include <algorithm>
#include <cmath>

#include "fixedstrconv.h"
#include "group.h"
#include "lookupconv.h"
#include "machine.h"
#include "machineparameter.h"
#include "osclimits.h"
#include "output.h"
#include "presetinfo.h"
#include "presetlibrary.h"
#include "oscpattern.h"
#include "oscsubscriptions.h"
#include "osctaper.h"
#include "oscvalues.h"
#include "parameter.h"
#include "slotmap.h"
#include "stringparaminterface.h"
#include "boolparaminterface.h"
#include "doubleparaminterface.h"
#include "system.h"

// These texts are sent as they stand, as the second argument of "/vossa/error", so a changed
// wording changes what clients receive.
const QString OscRequestHandler::UnknownMachine = QStringLiteral("unknown machine");
const QString OscRequestHandler::UnknownGroup = QStringLiteral("unknown group");
const QString OscRequestHandler::UnknownPath = QStringLiteral("unknown path");
const QString OscRequestHandler::WrongType = QStringLiteral("wrong type");
const QString OscRequestHandler::ReadOnly = QStringLiteral("read-only");
const QString OscRequestHandler::NotWritable = QStringLiteral("not writable");
const QString OscRequestHandler::OutOfRange = QStringLiteral("value out of range");
const QString OscRequestHandler::NotInSession = QStringLiteral("not in the session");
const QString OscRequestHandler::UnknownPreset = QStringLiteral("unknown preset");
const QString OscRequestHandler::PresetDoesNotFit = QStringLiteral("preset does not fit");
const QString OscRequestHandler::NoAnswer = QStringLiteral("no answer from the device");
const QString OscRequestHandler::TooLong = QStringLiteral("text too long");
const QString OscRequestHandler::UnknownSnapshot = QStringLiteral("unknown snapshot");
const QString OscRequestHandler::UnknownScope = QStringLiteral("unknown scope");
const QString OscRequestHandler::NotRecalled = QStringLiteral("not recalled");
const QString OscRequestHandler::TooManySubscriptions = QStringLiteral("too many subscriptions");

namespace {

// The argument as a bool: T, F, an integer 0 or 1, or the number 0.0 or
// 1.0 that buttons of tablet controllers send.
bool readBool(const OscArgument &argument, bool *value, QString *why)
{
    if (argument.type == 'T' || argument.type == 'F') {
        *value = argument.type == 'T';
        return true;
    }
    if (argument.type == 'i' || argument.type == 'f' || argument.type == 'd') {
        const double number = argument.value.toDouble();
        // Only exactly 0 and 1 pass: 0.5 is refused rather than rounded, and so is NaN, which is
        // unequal to both.
        if (number != 0 && number != 1) {
            *why = OscRequestHandler::OutOfRange;
            return false;
        }
        *value = number == 1;
        return true;
    }
    *why = OscRequestHandler::WrongType;
    return false;
}

// The argument as a number within the limits: f, d or i; not a number or infinite is out of range.
bool readNumber(const OscArgument &argument, const OscLimits &limits, double *value, QString *why)
{
    if (argument.type != 'f' && argument.type != 'd' && argument.type != 'i') {
        *why = OscRequestHandler::WrongType;
        return false;
    }
    const double number = argument.value.toDouble();
    // This must come before the clamp, which would hide such input: for limits of -40 to 20, NaN
    // would come out as -40 and infinity as 20.
    if (!std::isfinite(number)) {
        *why = OscRequestHandler::OutOfRange;
        return false;
    }
    *value = limits.clamp(number);
    return true;
}

bool readText(const OscArgument &argument, QString *value, QString *why)
{
    if (argument.type != 's') {
        *why = OscRequestHandler::WrongType;
        return false;
    }
    *value = argument.value.toString();
    return true;
}

int groupNameWidth()
{
    // Worked out on the first call and kept. The first model stands for all of them; if its slot
    // has no fixed-width converter the width is 0, and then groupRequest() refuses any name that
    // is not empty as too long.
    static const int width = [] {
        const SlotDef &def = SlotMap::slotMapForModel(SlotMap::modelNames().first())
                                 .slotByName(QStringLiteral("group/1/name"));
        const auto *text = dynamic_cast<const FixedStrConv *>(def.conv());
        return text ? text->width() : 0;
    }();
    return width;
}

// Checks the argument against the slot of one machine and writes it through
// the slot's parameter; the refusal otherwise. `written` gets what was
// written. `norm`: the argument is a place along the view's control (0 to 1).
QString writeSlot(
    Machine *machine, const QString &path, bool norm, const OscArgument &argument, QVariant *written)
{
    Parameter *parameter = machine->parameter(path);
    // The slot's own refusal is asked for first, so a slot that cannot be written reports that
    // reason whatever the argument's type.
    const QString refusal = OscValues::writeRefusal(machine, path);
    if (!refusal.isEmpty())
        return refusal;
    QString why;
    if (norm) {
        auto *p = dynamic_cast<MachineParameter<double> *>(parameter);
        double place = 0;
        // When the slot is not a number, p is null and readNumber() is not run, so `why` is still
        // empty; that is why NotWritable is returned in its place. A place outside 0 to 1 is
        // clamped, so 1.5 counts as 1.
        if (!p || !readNumber(argument, OscLimits { 0, 1, true }, &place, &why))
            return p ? why : OscRequestHandler::NotWritable;
        // From here on the value is in the slot's own units. `written` gets this value and not the
        // place, because the caller logs it and turns it back into a place for the echo.
        const double value = OscTaper::fromNorm(path, place);
        *written = value;
        p->write(value);
    } else if (auto *p = dynamic_cast<MachineParameter<bool> *>(parameter)) {
        bool value = false;
        if (!readBool(argument, &value, &why))
            return why;
        *written = value;
        p->write(value);
    } else if (auto *p = dynamic_cast<MachineParameter<double> *>(parameter)) {
        double value = 0;
        // A number beyond the limits is clamped, not refused: 35 sent to "in/3/gain" is written as
        // 20, the top of the gain range.
        if (!readNumber(argument, OscLimits::forPath(path), &value, &why))
            return why;
        *written = value;
        p->write(value);
    } else if (auto *p = dynamic_cast<MachineParameter<QString> *>(parameter)) {
        QString value;
        if (!readText(argument, &value, &why))
            return why;
        const SlotDef &def = SlotMap::slotMapForModel(machine->modelName()).slotByName(path);
        if (const auto *choices = dynamic_cast<const LookupConv *>(def.conv())) {
            // A slot with a fixed set of texts takes only one of them, spelled exactly the same.
            if (!choices->texts().contains(value))
                return OscRequestHandler::OutOfRange;
        } else if (const auto *text = dynamic_cast<const FixedStrConv *>(def.conv())) {
            if (value.size() > text->width())
                return OscRequestHandler::TooLong;
            // Text that the filter would alter is refused, so the device never holds something
            // other than what the peer sent.
            if (FixedStrConv::filtered(value) != value)
                return OscRequestHandler::OutOfRange;
        }
        *written = value;
        p->write(value);
    } else {
        return OscRequestHandler::NotWritable;
    }
    return QString();
}

} // namespace

// The subscriptions' notifications are passed on through this object's own reply signals, so
// whoever carries the replies to the network carries the notifications too.
OscRequestHandler::OscRequestHandler(System *system, const OscTiming &timing, QObject *parent)
    : QObject(parent)
    , m_system(system)
    , m_subscriptions(new OscSubscriptions(system, timing, this))
    , m_timing(timing)
{
    connect(m_subscriptions, &OscSubscriptions::notify, this, &OscRequestHandler::reply);
    connect(m_subscriptions, &OscSubscriptions::notifyBundle, this, &OscRequestHandler::replyBundle);
}

void OscRequestHandler::handle(const OscPeer &peer, const OscMessage &message)
{
    // Checked before anything else. A peer that is not allowed gets no reply at all, not even an
    // error; only the log shows the request.
    if (!m_filter.allows(peer.address)) {
        qInfo().noquote() << m_origin + QStringLiteral(": request from a peer that is not allowed, ignored:")
                          << peerText(peer) << message.address;
        return;
    }
    if (!m_system)
        return;
    const QString &address = message.address;
    if (!address.startsWith(QLatin1String("/vossa/"))) {
        error(peer, address, UnknownPath);
        return;
    }
    // "/vossa/machine/7/out/3/gain" becomes vossa, machine, 7, out, 3, gain: element 1 is the
    // kind, 2 the machine or group, and the path starts at 3. The prefix test above ends in a
    // slash, so element 1 exists, though it is empty for "/vossa/".
    const QStringList elements = address.mid(1).split(QLatin1Char('/'));
    const QString &kind = elements.at(1);
    if (kind == QLatin1String("machines") && elements.size() == 2)
        listMachines(peer, message);
    else if (kind == QLatin1String("machine") && elements.size() >= 4)
        machineRequest(peer, message, elements, false);
    else if (kind == QLatin1String("name") && elements.size() >= 4)
        machineRequest(peer, message, elements, true);
    else if (kind == QLatin1String("group") && elements.size() >= 4)
        groupRequest(peer, message, elements);
    else if (kind == QLatin1String("reply") && elements.size() == 2)
        replyRequest(peer, message);
    else if (kind == QLatin1String("system") && elements.size() == 3)
        systemRequest(peer, message, elements.at(2));
    else if (kind == QLatin1String("snapshot") && elements.size() == 3)
        snapshotRequest(peer, message, elements.at(2));
    else if (kind == QLatin1String("subscribe") && elements.size() == 2)
        subscribeRequest(peer, message, true);
    else if (kind == QLatin1String("unsubscribe") && elements.size() == 2)
        subscribeRequest(peer, message, false);
    else
        error(peer, address, UnknownPath);
}

void OscRequestHandler::listMachines(const OscPeer &peer, const OscMessage &message)
{
    if (!message.arguments.isEmpty()) {
        error(peer, message.address, WrongType);
        return;
    }
    // A copy of the orphans, into which the session's machines are then inserted. The insert
    // replaces an equal key, so for a handle found in both maps the session's machine is the one
    // listed. Being a QMap, it gives the replies in rising order of handle.
    QMap<int, Machine *> all = m_system->orphanMap();
    for (auto it = m_system->machineMap().cbegin(); it != m_system->machineMap().cend(); ++it)
        all.insert(it.key(), it.value());
    for (Machine *machine : qAsConst(all))
        emit reply(peer, OscValues::machineLine(machine, !m_system->isOrphan(machine)));
}

void OscRequestHandler::machineRequest(
    const OscPeer &peer, const OscMessage &message, const QStringList &elements, bool byName)
{
    // The pattern is built from the whole address, so its indexes are the same as those of
    // `elements`. An empty element, as in "/vossa/machine//gain", makes it invalid.
    const OscPattern pattern(message.address);
    if (!pattern.isValid()) {
        error(peer, message.address, UnknownPath);
        return;
    }
    const auto keyOf = [byName](const Machine *machine) {
        // The third element is compared with the name or with the handle in decimal. Both go
        // through the pattern, so "*" reaches all machines of the session.
        return byName ? machine->name() : QString::number(machine->handle());
    };
    // Only the session's machines: a device found on the network belongs to
    // nobody's show yet, maybe to another rig's.
    QList<Machine *> machines;
    for (Machine *machine : m_system->machineMap()) {
        if (pattern.matchesElement(2, keyOf(machine)))
            machines.append(machine);
    }
    // The orphans are searched only to choose the error, and only when no session machine matched;
    // they never become targets.
    if (machines.isEmpty()) {
        const QMap<int, Machine *> &orphans = m_system->orphanMap();
        const bool orphan = std::any_of(orphans.cbegin(), orphans.cend(),
            [&](const Machine *machine) { return pattern.matchesElement(2, keyOf(machine)); });
        if (orphan)
            qInfo().noquote() << m_origin
                    + QStringLiteral(": request for a device that is not in the session, refused:")
                              << peerText(peer) << message.address;
        error(peer, message.address, orphan ? NotInSession : UnknownMachine);
        return;
    }
    // ".../out/<n>/preset": the loudspeaker preset of the library on the
    // output, as the preset view applies it.
    if (pattern.size() == 6 && pattern.isLiteral(3) && pattern.isLiteral(5)
        && elements.at(3) == QLatin1String("out") && elements.at(5) == QLatin1String("preset")) {
        presetRequest(peer, message, machines, elements.at(4), byName);
        return;
    }
    // ".../norm": the slot's value as a place along the view's control.
    const bool norm = pattern.size() > 4 && pattern.isLiteral(pattern.size() - 1)
        && pattern.element(pattern.size() - 1) == QLatin1String("norm");
    const int pathEnd = norm ? pattern.size() - 1 : pattern.size();
    // Machines that do not have the slot (an amplifier's fifth output) are left out.
    bool wildPath = false;
    for (int i = 3; i < pathEnd; ++i)
        wildPath = wildPath || !pattern.isLiteral(i);
    // Used only when wildPath is false; with a wildcard in it, this text names no slot.
    const QString literalPath = QStringList(elements.mid(3, pathEnd - 3)).join(QLatin1Char('/'));
    const auto offered = [norm](const Machine *machine, const QString &path) {
        const Parameter *parameter = machine->parameter(path);
        // A place needs both a numeric slot and a known taper. Without "norm" it is isExposed()
        // that decides.
        return norm ? dynamic_cast<const MachineParameter<double> *>(parameter) && OscTaper::hasNorm(path)
                    : OscValues::isExposed(parameter);
    };
    struct Target
    {
        Machine *machine;
        QString path;
    };
    QVector<Target> targets;
    for (Machine *machine : qAsConst(machines)) {
        // A plain path is looked up directly on each machine. Only a path with a wildcard goes
        // through all the names.
        if (!wildPath) {
            if (offered(machine, literalPath))
                targets.append({ machine, literalPath });
            continue;
        }
        const QStringList names = machine->parameterNames();
        for (const QString &name : names) {
            QStringList path = name.split(QLatin1Char('/'));
            if (norm)
                path.append(QStringLiteral("norm"));
            if (offered(machine, name) && pattern.matchesTail(3, path))
                targets.append({ machine, name });
        }
    }
    if (targets.isEmpty()) {
        error(peer, message.address, UnknownPath);
        return;
    }
    // Replies carry the full address of one slot, never the pattern, so a peer that asked with a
    // wildcard can tell the answers apart. They use the name or the handle, whichever the request
    // used.
    const auto addressOf = [&](const Target &target) {
        const QString address = byName
            ? QStringLiteral("/vossa/name/%1/%2").arg(target.machine->name(), target.path)
            : OscValues::machineAddress(target.machine->handle(), target.path);
        return norm ? address + QStringLiteral("/norm") : address;
    };
    // What a slot's value is sent as: the value, or its place along the control.
    const auto shown = [norm](const QString &path, const QVariant &value) {
        return norm ? QVariant(OscTaper::toNorm(path, value.toDouble())) : value;
    };
    if (message.arguments.isEmpty()) {
        // The copy of a value the device keeps reporting is fresh; any other
        // may have changed on the device since (its front panel): asked first.
        QMap<Machine *, QVector<Target>> toRead;
        for (const Target &target : qAsConst(targets)) {
            Machine *machine = target.machine;
            // Only a connected machine can be asked. For one that is not, the local copy is
            // answered at once, as it is for a slot under subscription.
            if (machine->connectionStatus() == Machine::Connected
                && !machine->currentSubscriptions().contains(target.path))
                toRead[machine].append(target);
            else
                answer(peer, addressOf(target), shown(target.path, machine->parameter(target.path)->value()));
        }
        // The slots are gathered by machine, so each device gets one read for all its paths. The
        // addresses are built now, because addressOf refers to locals of this call that are gone
        // when the answer comes.
        for (auto it = toRead.cbegin(); it != toRead.cend(); ++it) {
            QStringList paths;
            QStringList addresses;
            for (const Target &target : it.value()) {
                paths.append(target.path);
                addresses.append(addressOf(target));
            }
            // Either object may be deleted while the device is being asked. The callback then
            // finds a null pointer and sends nothing.
            QPointer<OscRequestHandler> self(this);
            QPointer<Machine> machine(it.key());
            it.key()->readBackFromDevice(
                paths,
                [self, machine, peer, paths, addresses, shown](bool answered) {
                    if (!self || !machine)
                        return;
                    for (int n = 0; n < paths.size(); ++n) {
                        Parameter *parameter = machine->parameter(paths.at(n));
                        // The value is read from the parameter only now, after the device has
                        // answered. On a timeout each path gets its own NoAnswer, with its own
                        // address, so the peer knows which reads failed.
                        if (answered && parameter)
                            self->answer(peer, addresses.at(n), shown(paths.at(n), parameter->value()));
                        else
                            self->error(peer, addresses.at(n), NoAnswer);
                    }
                },
                m_timing.askTimeoutMs);
        }
        return;
    }
    if (message.arguments.size() != 1) {
        error(peer, message.address, WrongType);
        return;
    }
    if (!mayWrite(peer, message.address))
        return;
    // Every target is checked before anything is written: a refused value writes nothing.
    for (const Target &target : qAsConst(targets)) {
        const QString refusal = OscValues::writeRefusal(target.machine, target.path);
        if (!refusal.isEmpty()) {
            error(peer, message.address, refusal);
            return;
        }
    }
    // One undo step for the message, whatever number of machines it reaches.
    const EditScope step(
        m_system->editRecorder(), QStringLiteral("OSC %1").arg(message.address), editOrigin());
    for (const Target &target : qAsConst(targets)) {
        QVariant written;
        const QString refusal
            = writeSlot(target.machine, target.path, norm, message.arguments.first(), &written);
        if (!refusal.isEmpty()) {
            error(peer, message.address, refusal);
            return;
        }
        logWrite(peer, addressOf(target), written);
        if (m_confirming.contains(peer)) {
            const SlotDef &def
                = SlotMap::slotMapForModel(target.machine->modelName()).slotByName(target.path);
            // The echo is built from the slot's device form of the value rather than from the
            // argument, so it takes in the clamping done in writeSlot(). For a "norm" request
            // `written` is in slot units, and `shown` turns it back into a place.
            answer(peer, addressOf(target),
                shown(target.path, def.deviceForm(written)));
        }
    }
}

void OscRequestHandler::presetRequest(const OscPeer &peer, const OscMessage &message,
    const QList<Machine *> &machines, const QString &outputText, bool byName)
{
    bool ok = false;
    // Outputs count from 1 in the address and from 0 in the list, so "3" gives index 2.
    const int output = outputText.toInt(&ok) - 1;
    // toInt() also accepts "+3", which the digit test refuses. An empty text fails toInt() first,
    // so at(0) is not reached with nothing to read.
    if (!ok || !outputText.at(0).isDigit()) {
        error(peer, message.address, UnknownPath);
        return;
    }
    QList<Machine *> targets;
    for (Machine *machine : machines) {
        // A machine with fewer outputs is left out without an error as long as another one has the
        // output. "0" gives index -1, which fits no machine and ends as an unknown path.
        if (output >= 0 && output < machine->outputList().size())
            targets.append(machine);
    }
    if (targets.isEmpty()) {
        error(peer, message.address, UnknownPath);
        return;
    }
    const QVector<OscArgument> &arguments = message.arguments;
    if (arguments.isEmpty()) {
        for (Machine *machine : qAsConst(targets)) {
            Output *out = machine->outputList().at(output);
            const QString address = byName
                ? QStringLiteral("/vossa/name/%1/out/%2/preset").arg(machine->name()).arg(output + 1)
                : OscValues::machineAddress(
                    machine->handle(), QStringLiteral("out/%1/preset").arg(output + 1));
            // Reading gives one message for each machine, with the preset's name and its variant's
            // name as two texts, in the same order a write takes them.
            emit reply(peer,
                OscMessage { address,
                    { OscArgument::text(out->presetName()->value()),
                        OscArgument::text(out->variantName()->value()) } });
        }
        return;
    }
    if (arguments.size() != 2 || arguments.at(0).type != 's' || arguments.at(1).type != 's') {
        error(peer, message.address, WrongType);
        return;
    }
    if (!mayWrite(peer, message.address))
        return;
    const QString presetName = arguments.at(0).value.toString();
    const QString variantName = arguments.at(1).value.toString();
    const PresetInfo *preset = m_system->presetLibrary().presetByName(presetName);
    // An unknown preset and an unknown variant both end as -1 and share one error. If a variant
    // name occurs twice, the last one is the index that gets checked.
    const int variant = preset ? preset->variantNames().lastIndexOf(variantName) : -1;
    if (variant < 0) {
        error(peer, message.address, UnknownPreset);
        return;
    }
    // Checked on every target before anything is applied.
    for (Machine *machine : qAsConst(targets)) {
        // The check starts at the given output and is asked of each machine separately, since
        // models may differ. One machine that cannot take the preset stops it for all.
        if (!machine->canApplyPresetStartingAtChannel(output, presetName, variant)) {
            error(peer, message.address, PresetDoesNotFit);
            return;
        }
    }
    for (Machine *machine : qAsConst(targets)) {
        logWrite(peer, message.address, presetName + QLatin1Char(' ') + variantName);
        machine->actionApplyPresetStartingAtChannel(output, presetName, variantName);
    }
}

void OscRequestHandler::groupRequest(
    const OscPeer &peer, const OscMessage &message, const QStringList &elements)
{
    // "/vossa/group/<1-12>/<path>[/norm]", "/vossa/group/<n>/bypass",
    // "/vossa/group/<n>/member/<handle>/<input>".
    bool ok = false;
    const int number = elements.at(2).toInt(&ok);
    QStringList rest = elements.mid(3);
    const bool norm = rest.size() > 1 && rest.last() == QLatin1String("norm");
    if (norm)
        rest.removeLast();
    const QString path = rest.join(QLatin1Char('/'));
    const bool member = rest.size() == 3 && rest.first() == QLatin1String("member");
    const bool bypass = path == QLatin1String("bypass");
    // The number must start with a digit, so "+3" is refused although toInt() reads it; "12"
    // becomes index 11. What is left of the path must be a group path, a member or the bypass, and
    // with "norm" it must also have a taper.
    if (!ok || elements.at(2).isEmpty() || !elements.at(2).at(0).isDigit() || !Group::isValidIndex(number - 1)
        || (!OscValues::groupPaths().contains(path) && !member && !bypass)
        || (norm && !OscTaper::hasNorm(path))) {
        error(peer, message.address, UnknownPath);
        return;
    }
    // value() gives a null pointer for a number that is valid but has no group, which is reported
    // apart from a bad path.
    Group *group = m_system->groupMap().value(number - 1);
    if (!group) {
        error(peer, message.address, UnknownGroup);
        return;
    }
    if (message.arguments.size() > 1) {
        error(peer, message.address, WrongType);
        return;
    }
    const bool asking = message.arguments.isEmpty();
    // mayWrite() has already sent the refusal, so returning is enough. Reads skip it and work in
    // read-only mode too.
    if (!asking && !mayWrite(peer, message.address))
        return;
    const OscArgument argument = asking ? OscArgument() : message.arguments.first();
    QString why;

    // Membership and bypass are on/off states of the group itself and not among the values
    // groupValue() finds, so they are dealt with here in full.
    if (member || bypass) {
        Machine *machine = nullptr;
        int input = 0;
        if (member) {
            machine = m_system->machineMap().value(rest.at(1).toInt(&ok));
            // Text that is not a number gives 0 and so index -1, which the range test below
            // refuses.
            input = rest.at(2).toInt() - 1;
            if (!ok || !machine || input < 0 || input >= machine->inputList().size()) {
                // A handle that parses but belongs to no session machine is an unknown machine. A
                // handle that does not parse, or an input the machine lacks, is an unknown path.
                error(peer, message.address, machine || !ok ? UnknownPath : UnknownMachine);
                return;
            }
        }
        const bool now = member ? group->hasMember(machine, input) : group->bypass();
        if (asking) {
            answer(peer, message.address, now);
            return;
        }
        bool value = false;
        if (!readBool(argument, &value, &why)) {
            error(peer, message.address, why);
            return;
        }
        logWrite(peer, message.address, value);
        // The group offers only toggles, so they are called just when the state has to change.
        // Sending 1 twice leaves the input a member; without the comparison the second message
        // would take it out again.
        if (value != now) {
            if (member)
                group->actionToggleMachineModule(machine, input);
            else
                group->toggleBypass();
        }
        if (m_confirming.contains(peer))
            answer(peer, message.address, value);
        return;
    }

    QObject *value = OscValues::groupValue(group, path);
    if (!value) {
        error(peer, message.address, UnknownPath);
        return;
    }
    // Reads the value afresh each time it is called, so the same function serves the answer to a
    // question and the echo after a write.
    const auto shown = [&] {
        const QVariant v = OscValues::readGroupValue(value);
        return norm ? QVariant(OscTaper::toNorm(path, v.toDouble())) : v;
    };
    if (asking) {
        answer(peer, message.address, shown());
        return;
    }
    const EditScope step(
        m_system->editRecorder(), QStringLiteral("OSC %1").arg(message.address), editOrigin());
    // The interface the value object implements decides which argument type is accepted: text,
    // on/off or number.
    if (auto *text = qobject_cast<StringParamInterface *>(value)) {
        QString written;
        if (!readText(argument, &written, &why)) {
            error(peer, message.address, why);
            return;
        }
        // As wide as the devices store a group's name: a longer one would be cut.
        if (written.size() > groupNameWidth()) {
            error(peer, message.address, TooLong);
            return;
        }
        // As for a machine's text slots, a name the filter would change is refused and not altered
        // without notice.
        if (FixedStrConv::filtered(written) != written) {
            error(peer, message.address, OutOfRange);
            return;
        }
        logWrite(peer, message.address, written);
        text->actionSet(written);
    } else if (auto *flag = qobject_cast<BoolParamInterface *>(value)) {
        bool written = false;
        if (!readBool(argument, &written, &why)) {
            error(peer, message.address, why);
            return;
        }
        logWrite(peer, message.address, written);
        flag->actionSet(written);
    } else if (auto *number = qobject_cast<DoubleParamInterface *>(value)) {
        double written = 0;
        if (norm) {
            double place = 0;
            if (!readNumber(argument, OscLimits { 0, 1, true }, &place, &why)) {
                error(peer, message.address, why);
                return;
            }
            // The place is limited to 0 to 1 above, and the taper alone turns it into the value;
            // the path's own limits are used only in the branch without "norm".
            written = OscTaper::fromNorm(path, place);
        } else if (!readNumber(argument, OscLimits::forPath(path), &written, &why)) {
            error(peer, message.address, why);
            return;
        }
        logWrite(peer, message.address, written);
        number->actionSet(written);
    }
    // The echo is read back from the group after the write, so it shows what the group holds now
    // and not what was sent.
    if (m_confirming.contains(peer))
        answer(peer, message.address, shown());
}

void OscRequestHandler::replyRequest(const OscPeer &peer, const OscMessage &message)
{
    // s "on" or "off" (or T/F): whether this peer hears back each value it writes.
    const QVector<OscArgument> &arguments = message.arguments;
    bool on = false;
    QString why;
    if (arguments.size() != 1) {
        error(peer, message.address, WrongType);
        return;
    }
    if (arguments.first().type == 's') {
        const QString text = arguments.first().value.toString();
        // Only these two lower-case words count; "ON" is out of range.
        if (text != QLatin1String("on") && text != QLatin1String("off")) {
            error(peer, message.address, OutOfRange);
            return;
        }
        on = text == QLatin1String("on");
    } else if (!readBool(arguments.first(), &on, &why)) {
        error(peer, message.address, why);
        return;
    }
    // Removing the peer first keeps it from being stored twice. It also means that a peer already
    // in a full list makes its own room: sending "on" again moves it to the newest place and
    // pushes nobody out.
    m_confirming.removeAll(peer);
    if (on) {
        // A few peers at most: the oldest gives way.
        if (m_confirming.size() >= MaxConfirmingPeers)
            m_confirming.removeFirst();
        // Peers are equal when both address and port are, so two programs on one host each have
        // their own setting.
        m_confirming.append(peer);
    }
    // The answer comes for "off" as well, as the sign that the request was understood.
    answer(peer, message.address, on);
}

void OscRequestHandler::systemRequest(const OscPeer &peer, const OscMessage &message, const QString &name)
{
    // Just two names exist here, so the flag alone tells them apart once the test below has
    // passed.
    const bool muteAll = name == QLatin1String("mute_all");
    if (!muteAll && name != QLatin1String("network")) {
        error(peer, message.address, UnknownPath);
        return;
    }
    if (message.arguments.isEmpty()) {
        answer(peer, message.address, muteAll ? m_system->muteAll() : m_system->networkEnabled());
        return;
    }
    if (message.arguments.size() != 1) {
        error(peer, message.address, WrongType);
        return;
    }
    if (!mayWrite(peer, message.address))
        return;
    bool value = false;
    QString why;
    if (!readBool(message.arguments.first(), &value, &why)) {
        error(peer, message.address, why);
        return;
    }
    logWrite(peer, message.address, value);
    if (!muteAll) {
        m_system->actionSetNetworkEnabled(value);
    } else if (value != m_system->muteAll()) {
        m_system->actionToggleMuteAll();
    } else {
        // Already in that state: every session machine is told again, as a cue expects.
        m_system->actionRetrieveMuteAll();
    }
}

void OscRequestHandler::subscribeRequest(const OscPeer &peer, const OscMessage &message, bool subscribe)
{
    // subscribe: s address [number seconds [i port]]; unsubscribe: s address [i port].
    // The port sends the changes to another port of the sender's host (a
    // listener such as oscdump beside a sender that cannot receive).
    const QVector<OscArgument> &arguments = message.arguments;
    // The index of the optional port, and so one less than the largest argument count: a subscribe
    // takes up to three arguments and an unsubscribe up to two.
    const int portAt = subscribe ? 2 : 1;
    const auto isNumber = [](const OscArgument &a) { return a.type == 'i' || a.type == 'f'; };
    // The order matters: the empty list is ruled out before first() is called, and at(1) and
    // at(portAt) are read only when the count shows that they exist.
    if (arguments.isEmpty() || arguments.size() > portAt + 1 || arguments.first().type != 's'
        || (subscribe && arguments.size() >= 2 && !isNumber(arguments.at(1)))
        || (arguments.size() == portAt + 1 && arguments.at(portAt).type != 'i')) {
        error(peer, message.address, WrongType);
        return;
    }
    OscPeer subscriber = peer;
    if (arguments.size() == portAt + 1) {
        const int port = arguments.at(portAt).value.toInt();
        // Tested before the cast, since a quint16 would wrap and turn 65537 into port 1.
        if (port < 1 || port > 65535) {
            error(peer, message.address, OutOfRange);
            return;
        }
        // Only the port is replaced. The host remains the sender's, so a peer cannot direct the
        // changes to another machine.
        subscriber.port = quint16(port);
    }
    const QString pattern = arguments.first().value.toString();
    if (!subscribe) {
        // The subscriber is looked up by the port given here, so a subscription made with another
        // port has to be ended with that same port. Errors go to the sender's own port, not to the
        // subscriber's.
        if (!m_subscriptions->unsubscribe(subscriber, pattern))
            error(peer, message.address, UnknownPath);
        return;
    }
    const double seconds
        = arguments.size() >= 2 ? arguments.at(1).value.toDouble() : m_timing.defaultLeaseSeconds;
    // NaN and infinity have to be caught before the conversion to int below, and a lease under one
    // second would be cut to 0 there.
    if (!std::isfinite(seconds) || seconds < 1) {
        error(peer, message.address, OutOfRange);
        return;
    }
    // The maximum is applied while the value is still a double, because a huge number such as 1e12
    // does not fit an int. Fractions are dropped: 1.9 becomes 1.
    const int whole = int(std::min<double>(seconds, m_timing.maxLeaseSeconds));
    // A successful subscribe sends no reply from here; only the two failures are reported.
    switch (m_subscriptions->subscribe(subscriber, pattern, whole)) {
    case OscSubscriptions::Result::Subscribed:
        break;
    case OscSubscriptions::Result::CannotMatch:
        error(peer, message.address, UnknownPath);
        break;
    case OscSubscriptions::Result::TooMany:
        error(peer, message.address, TooManySubscriptions);
        break;
    }
}

// On refusal this logs the attempt and sends the ReadOnly error itself, so a caller must return
// without sending a second one.
bool OscRequestHandler::mayWrite(const OscPeer &peer, const QString &address)
{
    if (!m_readOnly)
        return true;
    qInfo().noquote() << m_origin + QStringLiteral(": write refused, the remote control is read-only:")
                      << peerText(peer) << address;
    error(peer, address, ReadOnly);
    return false;
}

void OscRequestHandler::logWrite(const OscPeer &peer, const QString &address, const QVariant &value) const
{
    qInfo().noquote() << m_origin << "write from" << peerText(peer) << address << value.toString();
}

void OscRequestHandler::error(const OscPeer &peer, const QString &address, const QString &reason)
{
    // The address that failed travels as the first argument, since all errors share one address
    // and the sender could not otherwise tell which request was refused. For a wildcard request it
    // is usually the pattern as sent.
    emit reply(peer,
        OscMessage {
            QStringLiteral("/vossa/error"), { OscArgument::text(address), OscArgument::text(reason) } });
}

void OscRequestHandler::answer(const OscPeer &peer, const QString &address, const QVariant &value)
{
    OscArgument argument;
    // A value that has no OSC form is dropped, and the peer then gets no message for it.
    if (OscValues::toArgument(value, &argument))
        emit reply(peer, OscMessage { address, { argument } });
}
