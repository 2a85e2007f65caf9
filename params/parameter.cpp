/*
 * Default JSON forms, going through QVariant and the subclass's value() and setValue().
 */
#include "parameter.h"

QJsonValue Parameter::toJson() const
{
    return QJsonValue::fromVariant(value());
}

void Parameter::fromJson(const QJsonValue &json)
{
    setValue(json.toVariant());
}
