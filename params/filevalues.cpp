/*
 * Each of a file's values goes through one of two check() overloads: the path one compares JSON
 * types, then finiteness, then the slot's limits, and the Parameter one calls it and afterwards
 * rounds for integer parameters. Both return undefined for a value the caller has to skip. What is
 * refused or altered passes through note(), which feeds the counts and examples log() prints, so
 * log() belongs after the last check.
 */
#include "filevalues.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaType>

#include <cmath>
#include <limits>

#include "parameter.h"
#include "valuelimits.h"

namespace {
// The log line names the first few values; the counts cover the rest.
constexpr int MaxExamples = 3;

QString jsonText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Double:
        // Seventeen significant digits tell any two doubles apart, so the log shows the number the
        // file really held.
        return QString::number(value.toDouble(), 'g', 17);
    case QJsonValue::String:
        return QLatin1Char('"') + value.toString().left(40) + QLatin1Char('"');
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    default:
        return QStringLiteral("null");
    }
}

QString typeName(QJsonValue::Type type)
{
    switch (type) {
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a text");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    default:
        return QStringLiteral("nothing");
    }
}

bool holdsInteger(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}
} // namespace

FileValues::FileValues(const QString &source)
    : m_source(source)
{
}

QJsonValue FileValues::check(const Parameter &parameter, const QJsonValue &member)
{
    if (member.isUndefined() || member.isNull())
        return QJsonValue(QJsonValue::Undefined);
    const QJsonValue checked = check(parameter.name(), parameter.toJson(), member);
    // JSON has a single number type, so only the parameter's own QVariant tells an integer from a
    // double.
    if (checked.isDouble() && holdsInteger(parameter.value())) {
        const double number = checked.toDouble();
        const double whole = std::round(number);
        // The range is tested on the rounded number: 2147483647.4 becomes 2147483647 and passes,
        // 2147483647.5 becomes 2147483648 and is refused.
        if (whole < double(std::numeric_limits<int>::min())
            || whole > double(std::numeric_limits<int>::max())) {
            note(parameter.name(), member, QStringLiteral("beyond a whole number's range"), true);
            return QJsonValue(QJsonValue::Undefined);
        }
        if (whole != number)
            note(parameter.name(), member, QStringLiteral("rounded"), false);
        return QJsonValue(whole);
    }
    return checked;
}

QJsonValue FileValues::check(const QString &path, const QJsonValue &current, const QJsonValue &member)
{
    if (member.isUndefined() || member.isNull())
        return QJsonValue(QJsonValue::Undefined);
    // Nothing is converted to fit, and a current value whose JSON form is null refuses every
    // member that gets this far.
    if (member.type() != current.type()) {
        note(path, member,
            QStringLiteral("%1 where %2 belongs").arg(typeName(member.type()), typeName(current.type())),
            true);
        return QJsonValue(QJsonValue::Undefined);
    }
    if (!member.isDouble())
        return member;
    const double number = member.toDouble();
    // Must come before the limits: a slot without valid ones hands the member back untouched.
    if (!std::isfinite(number)) {
        note(path, member, QStringLiteral("not a finite number"), true);
        return QJsonValue(QJsonValue::Undefined);
    }
    const ValueLimits limits = ValueLimits::forStoredPath(path);
    if (!limits.valid)
        return member;
    const double clamped = limits.clamp(number);
    if (clamped == number)
        return member;
    note(path, member, QStringLiteral("limited to %1").arg(clamped), false);
    return QJsonValue(clamped);
}

void FileValues::note(const QString &path, const QJsonValue &member, const QString &what, bool refused)
{
    // The conditional picks the counter itself, so one call raises exactly one of the two.
    ++(refused ? m_refused : m_limited);
    // All three texts go in through one arg() call, so a "%2" inside a file's text is not taken
    // for a placeholder.
    if (m_examples.size() < MaxExamples)
        m_examples.append(
            QStringLiteral("%1 %2 %3")
                .arg(path, jsonText(member), refused ? QStringLiteral("refused: ") + what : what));
}

void FileValues::log() const
{
    if (m_refused == 0 && m_limited == 0)
        return;
    // Without noquote() the quotation marks that jsonText() puts round a text would be escaped.
    qWarning().noquote() << m_source << ":" << m_refused << "values refused," << m_limited
                         << "limited to their range; for example"
                         << m_examples.join(QStringLiteral("; "));
}
