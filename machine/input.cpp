/*
 * Builds one input channel on the slots under "in/<n>/" and works its equalizer as a whole. The
 * plain parameters are members; the high-pass, the shelves and the parametric cells are created on
 * the heap with this channel as their lease. Bypass and reset go through the same three shelves
 * and all cells, and leave the high-pass alone.
 */
#include "input.h"

#include <QDebug>
#include <QStringBuilder>

#include "channeleq.h"
#include "codectable.h"
#include "firhighshelf.h"
#include "highlowpass.h"
#include "highlowshelf.h"
#include "parametric.h"

namespace {
QString inPath(int n, const char *relative)
{
    return QLatin1String("in/") % QString::number(n) % QLatin1Char('/') % QLatin1String(relative);
}

int cellCount(QQmlListProperty<Parametric> *list)
{
    // `data` is the address of m_eqCells, set in eqCellsProperty(). The const cast keeps the
    // shared list from detaching.
    return static_cast<const QList<Parametric *> *>(list->data)->size();
}

Parametric *cellAt(QQmlListProperty<Parametric> *list, int index)
{
    // value() gives a null pointer for an index out of range, where at() would assert.
    return static_cast<const QList<Parametric *> *>(list->data)->value(index);
}
} // namespace

Input::Input(ParamLease *machine, int n)
    : ParamSubLease(machine),
      m_number(n),
      m_meter(this, inPath(n, "meter")),
      m_gain(this, inPath(n, "gain")),
      m_polarity(this, inPath(n, "polarity")),
      m_mute(this, inPath(n, "mute")),
      m_delay(this, inPath(n, "delay")),
      m_aesTrim(this, inPath(n, "aes_trim")),
      m_danteTrim(this, inPath(n, "dante_trim")),
      m_name(this, inPath(n, "name")),
      m_sourceType(this, inPath(n, "source"), CodecTable::inputSources()),
      m_routing(this, inPath(n, "routing"), CodecTable::inputRoutings()),
      m_fallover(this, inPath(n, "fallover"), CodecTable::falloverModes()),
      m_presetNumber(this, inPath(n, "preset_number")),
      m_presetName(this, inPath(n, "preset_name"))
{
    m_meter.setPacedForDisplay(true);
    for (int g = 0; g < GroupCount; ++g)
        m_groupMemberShip.append(false);
    const QString prefix = QStringLiteral("in/%1").arg(n);
    setObjectName(prefix);
    m_highPass = new HighLowPass(this, prefix + QStringLiteral("/high_pass"), false);
    m_lowShelf1 = new HighLowShelf(this, prefix + QStringLiteral("/low_shelf/1"), this);
    m_lowShelf2 = new HighLowShelf(this, prefix + QStringLiteral("/low_shelf/2"), this);
    m_highShelf = new FirHighShelf(this, prefix + QStringLiteral("/fir_high_shelf"), this);
    // Slots count from 1 and the list from 0: m_eqCells[0] is "in/<n>/eq/1".
    for (int k = 1; k <= EqCellCount; ++k)
        m_eqCells.append(new Parametric(this, prefix + QStringLiteral("/eq/%1").arg(k), this));
}

Input::~Input()
{
    // The sections hold this channel as their lease, so they go while it is still whole. Left to
    // QObject's child cleanup, they would be deleted after the ParamSubLease part is gone.
    qDeleteAll(m_eqCells);
    delete m_highShelf;
    delete m_lowShelf2;
    delete m_lowShelf1;
    delete m_highPass;
}

QQmlListProperty<Parametric> Input::eqCellsProperty()
{
    return QQmlListProperty<Parametric>(this, &m_eqCells, &cellCount, &cellAt);
}

void Input::setGroupMembership(int group, bool member)
{
    // Groups count from 0 here; the list has GroupCount entries from the constructor on.
    if (group < 0 || group >= m_groupMemberShip.size()) {
        qWarning() << "group membership out of range:" << group << objectName();
        return;
    }
    m_groupMemberShip[group] = member;
    emit groupMemberShipChanged();
}

void Input::toggleBypass()
{
    // The sections are given the new flag rather than toggled one by one, so they cannot drift
    // apart.
    m_bypass = !m_bypass;
    ChannelEq::setBypassed(m_lowShelf1, m_bypass);
    ChannelEq::setBypassed(m_lowShelf2, m_bypass);
    ChannelEq::setBypassed(m_highShelf, m_bypass);
    for (Parametric *cell : qAsConst(m_eqCells))
        ChannelEq::setBypassed(cell, m_bypass);
}

void Input::resetEq()
{
    // m_bypass is not touched: a bypassed equalizer stays marked as bypassed.
    ChannelEq::resetGain(m_lowShelf1);
    ChannelEq::resetGain(m_lowShelf2);
    ChannelEq::resetGain(m_highShelf);
    for (Parametric *cell : qAsConst(m_eqCells))
        ChannelEq::resetGain(cell);
}
