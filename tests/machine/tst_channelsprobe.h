#pragma once

#include <QMetaProperty>
#include <QObject>
#include <QQmlListProperty>
#include <QString>
#include <QStringList>

#include "boolparaminterface.h"
#include "doubleparaminterface.h"
#include "parametric.h"
#include "selectparaminterface.h"
#include "stringparaminterface.h"

// So that a list property of cells can be read through QObject::property.
Q_DECLARE_METATYPE(QQmlListProperty<Parametric>)

// Reaches a QML-visible object by a dotted property path as the views do
// ("limiter.tmaxAttack", "eqCells.3.gain": a number indexes a list).
inline QObject *resolveProperty(QObject *root, const QString &dotted)
{
    QObject *object = root;
    QQmlListProperty<Parametric> list;
    bool inList = false;
    for (const QString &part : dotted.split(QLatin1Char('.'))) {
        bool isIndex = false;
        const int index = part.toInt(&isIndex);
        if (isIndex) {
            if (!inList || index < 0 || index >= list.count(&list))
                return nullptr;
            object = list.at(&list, index);
            inList = false;
            continue;
        }
        if (!object)
            return nullptr;
        const QVariant value = object->property(part.toLatin1().constData());
        if (value.canConvert<QQmlListProperty<Parametric>>()) {
            list = value.value<QQmlListProperty<Parametric>>();
            inList = true;
            object = nullptr;
        } else {
            object = value.value<QObject *>();
        }
    }
    return inList ? nullptr : object;
}

// Asks an interface for a change, as a control of the views would: a new
// number, the opposite boolean, a text or the last choice. False when it is
// no interface.
inline bool pokeInterface(QObject *iface)
{
    if (auto *b = qobject_cast<BoolParamInterface *>(iface))
        b->actionSet(!b->value());
    else if (auto *d = qobject_cast<DoubleParamInterface *>(iface))
        d->actionSet(d->value() + 1.0);
    else if (auto *s = qobject_cast<SelectParamInterface *>(iface))
        s->actionSet(s->enumeration().constLast());
    else if (auto *t = qobject_cast<StringParamInterface *>(iface))
        t->actionSet(QStringLiteral("x"));
    else
        return false;
    return true;
}
