#pragma once

#include <QSharedPointer>
#include <QString>
#include <QVector>

#include "slotconv.h"
#include "slottype.h"

// One entry of the codec table: a type code with its shared conversion.
struct SlotCodec
{
    SlotType type = SlotType::Blob;
    QSharedPointer<const SlotConv> conv;
    QString label;
};

// The 37 shared codecs every slot definition takes its type and conversion
// from. Built once, on first use, and kept until the process ends.
class CodecTable
{
public:
    static const QVector<SlotCodec> &entries();
    // The entry of a label ("Freq", "Text12", "Select: filter types", ...);
    // an unknown label is a programming error and returns a null codec.
    static const SlotCodec &codec(const QString &label);

    // The texts of the enumeration lists, word 0 first.
    static const QStringList &filterTypes();
    static const QStringList &inputSources();
    static const QStringList &falloverModes();
    static const QStringList &outputTypes();
    static const QStringList &inputRoutings();
    static const QStringList &outputSources();
    static const QStringList &ipModes();
    static const QStringList &booleanSelect();
};
