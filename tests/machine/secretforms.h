#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

// Every form in which a password could stand in a log line: as it is,
// percent-encoded (upper- and lower-case digits, as a URL's user info and as
// a form writes it) and base64 (alone and as "user:password").
inline QStringList secretForms(const QString &user, const QString &password)
{
    QUrl url(QStringLiteral("ftp://host/firmware.dfw"));
    url.setUserName(user, QUrl::DecodedMode);
    url.setPassword(password, QUrl::DecodedMode);
    const QString percent = QString::fromLatin1(QUrl::toPercentEncoding(password));
    QString lower = percent;
    for (int i = 0; i + 2 < lower.size(); ++i) {
        if (lower.at(i) == QLatin1Char('%')) {
            lower[i + 1] = lower.at(i + 1).toLower();
            lower[i + 2] = lower.at(i + 2).toLower();
        }
    }
    QString form = percent;
    form.replace(QLatin1String("%20"), QLatin1String("+"));
    QStringList forms { password, percent, lower, form, url.password(QUrl::FullyEncoded),
        url.password(QUrl::PrettyDecoded) };
    for (const QByteArray &bytes : { password.toUtf8(), (user + QLatin1Char(':') + password).toUtf8() }) {
        for (const auto options : { QByteArray::Base64Encoding, QByteArray::Base64UrlEncoding })
            forms << QString::fromLatin1(bytes.toBase64(options | QByteArray::OmitTrailingEquals));
    }
    forms.removeDuplicates();
    return forms;
}

// The first line of `lines` that holds one of the passwords in any form, or
// an empty string.
inline QString lineWithSecret(const QStringList &lines, const QString &user, const QStringList &passwords)
{
    for (const QString &password : passwords) {
        const QStringList forms = secretForms(user, password);
        for (const QString &line : lines) {
            for (const QString &form : forms) {
                if (line.contains(form))
                    return QStringLiteral("%1 (as %2)").arg(line, form);
            }
        }
    }
    return QString();
}

// Passwords with every character that means something in a URL, and ones
// that look like percent-encoding or are not ASCII.
inline QStringList hostilePasswords()
{
    return { QStringLiteral("pa!ss@word"), QStringLiteral(":@/?#[] !$&'()*+,;=%"),
        QStringLiteral("%41%40%zz%%25"), QStringLiteral("back\\slash\"qu'ote <tag> {b} |p| ^~`"),
        QStringLiteral("s\u00e9cr\u00e8t-\u00fc\u20ac") };
}
