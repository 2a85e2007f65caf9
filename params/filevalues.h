#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>

class Parameter;

// The one check of a value that a file gives a parameter (session, machine
// configuration, EQ and pairing files): a file can set nothing the window
// could not. The member must have the JSON type of the parameter's own value
// (a number as text, or an object for a number, is refused); a number must be
// finite and is limited to the range a stored value of the slot may hold
// (ValueLimits::forStoredPath: the views' range, widened only as far as the
// carried presets go), and to a whole number within the int range where the
// parameter holds an integer. One object per file or entry collects what it
// refused or limited and says it in one log line.
class FileValues
{
public:
    // `source` names where the values come from in the log line ("Session entry 12").
    explicit FileValues(const QString &source);

    // The member as the parameter may take it; undefined when it is refused,
    // or when the file has no value for it (missing or null).
    QJsonValue check(const Parameter &parameter, const QJsonValue &member);
    // The same by the parameter's slot path and its current JSON form.
    QJsonValue check(const QString &path, const QJsonValue &current, const QJsonValue &member);

    int refused() const { return m_refused; }
    int limited() const { return m_limited; }

    // One line at warning level when anything was refused or limited; nothing otherwise.
    void log() const;

private:
    void note(const QString &path, const QJsonValue &member, const QString &what, bool refused);

    QString m_source;
    int m_refused = 0;
    int m_limited = 0;
    QStringList m_examples;
};
