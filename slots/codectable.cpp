/*
 * Pairs each slot type with the converter for its raw values and makes the pairs available by
 * label. The table is built on the first call of entries() or codec() and is constant afterwards,
 * so references into it stay valid. A label rather than a type identifies a codec, since several
 * codecs share Blob, Int16 or Select. The text lists further down supply the Select converters and
 * can also be read directly.
 */
#include "codectable.h"

#include <QDebug>
#include <QHash>

#include "blobconv.h"
#include "boolconv.h"
#include "fixedstrconv.h"
#include "freqconv.h"
#include "groupsmetadataconv.h"
#include "int16conv.h"
#include "linfloatconv.h"
#include "logfloatconv.h"
#include "lookupconv.h"
#include "machinemetadataconv.h"
#include "outputsmetadataconv.h"
#include "presetdataconv.h"
#include "presetflagsconv.h"

namespace {

// indexByLabel holds positions in entries, so the two must grow together; add() in table() does
// both.
struct Table
{
    QVector<SlotCodec> entries;
    QHash<QString, int> indexByLabel;
};

const Table &table()
{
    // A local static is initialized once, even when several threads make the first call. The inner
    // t is the table under construction and is returned as the outer one.
    static const Table t = [] {
        Table t;
        auto add = [&t](SlotType type, QSharedPointer<const SlotConv> conv, const QString &label) {
            // Taken before the append, size() is the position the new entry will get. A label used
            // twice would leave both entries in the list, but lookups would find the later one.
            t.indexByLabel.insert(label, t.entries.size());
            t.entries.append(SlotCodec{type, std::move(conv), label});
        };
        // For types whose ordinary codec goes by the name of the type itself.
        auto named = [&add](SlotType type, QSharedPointer<const SlotConv> conv) {
            add(type, std::move(conv), slotTypeName(type));
        };
        // Converters are const, so one object can serve many types; the shared pointer keeps it
        // alive for all of them.
        QSharedPointer<const SlotConv> logFloat(new LogFloatConv);
        QSharedPointer<const SlotConv> linFloat(new LinFloatConv);

        named(SlotType::Freq, QSharedPointer<const SlotConv>(new FreqConv));
        named(SlotType::Octaves, logFloat);
        named(SlotType::Decibel, linFloat);
        // This loop and the next rely on the order of SlotType: everything from MilliSeconds to
        // RPM is logarithmic and from Celsius to Days linear. A type inserted within either range
        // gets that converter without a change here.
        for (int code = int(SlotType::MilliSeconds); code <= int(SlotType::RPM); ++code)
            named(SlotType(code), logFloat);
        for (int code = int(SlotType::Celsius); code <= int(SlotType::Days); ++code)
            named(SlotType(code), linFloat);
        named(SlotType::Int16, QSharedPointer<const SlotConv>(new Int16Conv));
        named(SlotType::Bool, QSharedPointer<const SlotConv>(new BoolConv));
        named(SlotType::Blob, QSharedPointer<const SlotConv>(new BlobConv));
        // These share the type Blob with the plain byte codec above, so they need labels of their
        // own.
        add(SlotType::Blob, QSharedPointer<const SlotConv>(new FixedStrConv(9)), QStringLiteral("Text9"));
        add(SlotType::Blob, QSharedPointer<const SlotConv>(new FixedStrConv(12)), QStringLiteral("Text12"));
        add(SlotType::Blob, QSharedPointer<const SlotConv>(new FixedStrConv(24)), QStringLiteral("Text24"));
        add(SlotType::Int16, QSharedPointer<const SlotConv>(new PresetFlagsConv), QStringLiteral("PresetFlags"));
        // The pointers stay valid because each function returns its own static list. The first
        // string becomes part of the label, as in "Select: IP mode".
        const QList<QPair<QString, const QStringList *>> lists = {
            {QStringLiteral("filter types"), &CodecTable::filterTypes()},
            {QStringLiteral("input source"), &CodecTable::inputSources()},
            {QStringLiteral("fallover"), &CodecTable::falloverModes()},
            {QStringLiteral("output type"), &CodecTable::outputTypes()},
            {QStringLiteral("input routing"), &CodecTable::inputRoutings()},
            {QStringLiteral("output source"), &CodecTable::outputSources()},
            {QStringLiteral("IP mode"), &CodecTable::ipModes()},
            {QStringLiteral("boolean"), &CodecTable::booleanSelect()},
        };
        for (const auto &list : lists)
            add(SlotType::Select, QSharedPointer<const SlotConv>(new LookupConv(*list.second)),
                QStringLiteral("Select: ") + list.first);
        add(SlotType::Blob, QSharedPointer<const SlotConv>(new GroupsMetadataConv),
            QStringLiteral("GroupsMetadata"));
        add(SlotType::Blob, QSharedPointer<const SlotConv>(new OutputsMetadataConv),
            QStringLiteral("OutputsMetadata"));
        add(SlotType::Blob, QSharedPointer<const SlotConv>(new MachineMetadataConv),
            QStringLiteral("MachineMetadata"));
        add(SlotType::Blob, QSharedPointer<const SlotConv>(new PresetDataConv), QStringLiteral("PresetData"));
        return t;
    }();
    return t;
}

} // namespace

const QVector<SlotCodec> &CodecTable::entries()
{
    return table().entries;
}

const SlotCodec &CodecTable::codec(const QString &label)
{
    // Static, so that the reference returned for an unknown label remains valid. The caller gets a
    // default-constructed codec and the log gets the label.
    static const SlotCodec null;
    const Table &t = table();
    // The fallback is -1 because 0 is a real position, that of Freq.
    const int index = t.indexByLabel.value(label, -1);
    if (index < 0) {
        qCritical() << "CodecTable: unknown codec" << label;
        return null;
    }
    return t.entries.at(index);
}

// Like the lists below, this is one static object for the whole run, which lets table() take its
// address.
const QStringList &CodecTable::filterTypes()
{
    static const QStringList l = {
        QStringLiteral("1st Order"),         QStringLiteral("12dB Bessel"),
        QStringLiteral("12dB Butterworth"),  QStringLiteral("12dB Linkwitz-Riley"),
        QStringLiteral("18dB Bessel"),       QStringLiteral("18dB Butterworth"),
        QStringLiteral("24dB Bessel"),       QStringLiteral("24dB Butterworth"),
        QStringLiteral("24dB Linkwitz-Riley"), QStringLiteral("4th Hardman"),
        QStringLiteral("48dB Butterworth"),  QStringLiteral("48dB Linkwitz-Riley"),
        QStringLiteral("8th Hardman"),       QStringLiteral("LIR"),
    };
    return l;
}

const QStringList &CodecTable::inputSources()
{
    static const QStringList l = {QStringLiteral("None"), QStringLiteral("Analog"), QStringLiteral("AES"),
                                  QStringLiteral("Dante")};
    return l;
}

// These texts say AES3 where inputSources() says AES, so entries of the two lists cannot be
// matched by text.
const QStringList &CodecTable::falloverModes()
{
    static const QStringList l = {QStringLiteral("Manual"), QStringLiteral("Dante->AES3"),
                                  QStringLiteral("Dante->Analog"), QStringLiteral("AES3->Analog"),
                                  QStringLiteral("Auto")};
    return l;
}

const QStringList &CodecTable::outputTypes()
{
    static const QStringList l = {QStringLiteral("Analog"), QStringLiteral("AES")};
    return l;
}

// Single inputs and sums are mixed, so a position is not an input number: counted from 0, "In 3"
// is at 3 but "In 4" at 4 and "In 1234" at 11.
const QStringList &CodecTable::inputRoutings()
{
    static const QStringList l = {
        QStringLiteral("In 1"),   QStringLiteral("In 2"),   QStringLiteral("In 1+2"), QStringLiteral("In 3"),
        QStringLiteral("In 4"),   QStringLiteral("In 3+4"), QStringLiteral("In 1+3"), QStringLiteral("In 1+4"),
        QStringLiteral("In 2+3"), QStringLiteral("In 2+4"), QStringLiteral("In 123"), QStringLiteral("In 1234"),
    };
    return l;
}

// "None" comes first, which puts DSP A at position 1 and DSP D at 4.
const QStringList &CodecTable::outputSources()
{
    static const QStringList l = {QStringLiteral("None"), QStringLiteral("DSP A"), QStringLiteral("DSP B"),
                                  QStringLiteral("DSP C"), QStringLiteral("DSP D")};
    return l;
}

const QStringList &CodecTable::ipModes()
{
    static const QStringList l = {QStringLiteral("Auto"), QStringLiteral("Static")};
    return l;
}

// For Select slots that offer a yes or no as text; slots of type Bool use BoolConv instead. The
// positions 0 and 1 match the words BoolConv writes.
const QStringList &CodecTable::booleanSelect()
{
    static const QStringList l = {QStringLiteral("false"), QStringLiteral("true")};
    return l;
}
